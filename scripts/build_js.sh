#!/usr/bin/env bash
# Builds the browser-side module "tabloom" into js/labextension.
# The Python env whose jupyter runs the labextension build: $PY (a python executable),
# else the repository's .venv, else /work/venv, else the jupyter found on PATH.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

if [[ -n "${PY:-}" ]]; then
  BIN="$(cd "$(dirname "$(command -v "$PY")")" && pwd)"
elif [[ -x "$ROOT/.venv/bin/jupyter" ]]; then
  BIN="$ROOT/.venv/bin"
elif [[ -x /work/venv/bin/jupyter ]]; then
  BIN=/work/venv/bin
else
  BIN="$(dirname "$(command -v jupyter)")"
fi
# jupyter's build command calls further tools of its env (jupyter-builder) through PATH.
export PATH="$BIN:$PATH"

cd "$ROOT/js"
if [[ -f package-lock.json ]]; then
  npm ci --no-audit --no-fund
else
  npm install --no-audit --no-fund
fi

rm -rf lib labextension tsconfig.tsbuildinfo
npx tsc -b
if [[ -x "$BIN/jupyter-builder" ]]; then
  "$BIN/jupyter-builder" build .
else
  "$BIN/jupyter" labextension build .
fi
test -f labextension/package.json
echo "build_js: built $ROOT/js/labextension with $BIN/jupyter"
