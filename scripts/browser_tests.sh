#!/usr/bin/env bash
# Runs the browser test suite against a real JupyterLab (filled in with the front end).
set -euo pipefail
echo "browser_tests: no browser tests yet"
