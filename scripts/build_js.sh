#!/usr/bin/env bash
# Builds the browser-side module into js/labextension (filled in with the front end).
set -euo pipefail
echo "build_js: no browser-side module yet"
