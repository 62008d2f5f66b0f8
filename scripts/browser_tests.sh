#!/usr/bin/env bash
# Runs the browser test suite (tests/browser/*.test.mjs) against a real JupyterLab.
#   scripts/browser_tests.sh PY     PY: the python of the env to test (its jupyter, its kernel)
# With TABLOOM_DEV_STAGE=<build/dev/stage> the suite runs a developer build instead of the
# installed wheel (js/labextension must have been built: scripts/build_js.sh).
# Screenshots and the JupyterLab log land in tests/browser/artifacts/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PY="${1:-${PY:-python3}}"
BIN="$(cd "$(dirname "$(command -v "$PY")")" && pwd)"
export PATH="$BIN:$PATH"
export TABLOOM_PY_BIN="$BIN"

if [[ ! -f "$ROOT/js/node_modules/playwright-core/package.json" ]]; then
  (cd "$ROOT/js" && if [[ -f package-lock.json ]]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
fi

mkdir -p "$ROOT/tests/browser/artifacts"
shopt -s nullglob
files=("$ROOT"/tests/browser/*.test.mjs)
if (( ${#files[@]} == 0 )); then
  echo "browser_tests: no test files in tests/browser" >&2
  exit 1
fi
cd "$ROOT"
exec node --test --test-concurrency=1 "${files[@]}"
