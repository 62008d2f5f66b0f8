#!/usr/bin/env bash
# Builds the browser-side module "tabloom" into js/labextension with Node.js and npm alone:
# npm ci, the TypeScript compiler, then the federated-extension builder of @jupyter/builder
# (the one `jupyter labextension build` runs) against the JupyterLab core description of
# @jupyterlab/core-meta, both dev dependencies in js/package-lock.json. No Python package
# is needed, so a wheel build can run it in its isolated environment.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=retry.sh
source "$ROOT/scripts/retry.sh"

missing=()
command -v node >/dev/null 2>&1 || missing+=("Node.js (node)")
command -v npm >/dev/null 2>&1 || missing+=("npm")
if (( ${#missing[@]} )); then
  echo "build_js: building the browser-side module needs ${missing[*]} on PATH (Node.js 20 or newer with its npm)" >&2
  exit 1
fi

cd "$ROOT/js"
npm_network=(--no-audit --no-fund --fetch-retries=4 --fetch-retry-mintimeout=10000 --fetch-retry-maxtimeout=60000)
echo "build_js: installing the JavaScript dependencies of js/package-lock.json (npm ci)"
retry build_js "the npm packages of js/package-lock.json" npm ci "${npm_network[@]}" --loglevel=error

rm -rf lib labextension tsconfig.tsbuildinfo
echo "build_js: compiling js/src (TypeScript)"
npx --no-install tsc -b
echo "build_js: bundling js/labextension"
node node_modules/@jupyter/builder/lib/build-labextension.js \
  --core-package-file node_modules/@jupyterlab/core-meta/core.package.json .
test -f labextension/package.json
echo "build_js: built $ROOT/js/labextension"
# The copy of plotly's figure code beside the module's files comes from the plotly of a Python
# environment (cmake/FigureCode.cmake): the CMake build adds it (a wheel build; make dev).
echo "build_js: plotly's figure code is copied in by the CMake build (make dev, a wheel build)"
