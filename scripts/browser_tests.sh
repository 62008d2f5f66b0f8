#!/usr/bin/env bash
# Runs the browser test suite (tests/browser/*.test.mjs) against a real JupyterLab.
#   scripts/browser_tests.sh PY [ARG...]
#     PY: the python of the env to test (its jupyter, its kernel); ARGs, when given, stand for
#     the test files: test files and options of `node --test` (--test-name-pattern=...).
# With TABLOOM_DEV_STAGE=<build/dev/stage> the suite runs a developer build instead of the
# installed wheel (js/labextension must have been built: scripts/build_js.sh).
# Screenshots and the JupyterLab log land in tests/browser/artifacts/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PY="${1:-${PY:-python3}}"
shift || true
BIN="$(cd "$(dirname "$(command -v "$PY")")" && pwd)"
export PATH="$BIN:$PATH"
export TABLOOM_PY_BIN="$BIN"

if [[ ! -f "$ROOT/js/node_modules/playwright-core/package.json" ]]; then
  # shellcheck source=retry.sh
  source "$ROOT/scripts/retry.sh"
  (cd "$ROOT/js" && retry browser_tests "the npm packages of js/package-lock.json" \
     npm ci --no-audit --no-fund --fetch-retries=4 --fetch-retry-mintimeout=10000 --fetch-retry-maxtimeout=60000)
fi

mkdir -p "$ROOT/tests/browser/artifacts"
shopt -s nullglob
if (( $# )); then
  files=("$@")
else
  files=("$ROOT"/tests/browser/*.test.mjs)
fi
if (( ${#files[@]} == 0 )); then
  echo "browser_tests: no test files in tests/browser" >&2
  exit 1
fi
cd "$ROOT"
exec node --test --test-concurrency=1 "${files[@]}"
