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
# One JupyterLab and one browser profile for the whole run: each file's tests open their
# notebooks in a folder of the file's own, and a file that needs a JupyterLab of its own
# (another configuration) starts one. The files run one after another.
work="$(mktemp -d "${TMPDIR:-/tmp}/tabloom-suite-XXXXXX")"
lab_pid=""
cleanup() {
  if [[ -n "$lab_pid" ]]; then
    kill -TERM "$lab_pid" 2>/dev/null || true
    wait "$lab_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
node tests/browser/shared_lab.mjs "$work/lab.json" &
lab_pid=$!
until [[ -f "$work/lab.json" ]]; do
  if ! kill -0 "$lab_pid" 2>/dev/null; then
    echo "browser_tests: the shared JupyterLab did not start (see tests/browser/artifacts/jupyter-lab-shared.log)" >&2
    exit 1
  fi
  sleep 0.2
done
mkdir -p "$work/chromium"
status=0
TABLOOM_SHARED_LAB="$work/lab.json" TABLOOM_BROWSER_PROFILE="$work/chromium" \
  node --test --test-concurrency=1 "${files[@]}" || status=$?
exit "$status"
