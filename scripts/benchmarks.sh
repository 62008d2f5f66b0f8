#!/usr/bin/env bash
# Runs every benchmark of bench/ (bench/bench_*; the other files there are what they share):
# the kernel-side ones (*.py) with PY, the page ones (*.mjs) with node against a real JupyterLab
# of PY's environment (tests/browser/harness.mjs).
#   scripts/benchmarks.sh PY [bench/<name> ...]      PY: the python of the env to measure
# BENCH_QUICK=1: each benchmark at small sizes and few repeats, so that all of them run to
# their end in a few minutes (its figures are not measurements of the goals).
# Every benchmark runs, whatever the earlier ones did; the failed ones are named at the end
# and make the exit status non-zero. A developer build instead of the installed package:
# PYTHONPATH=build/dev/stage TABLOOM_DEV_STAGE=$PWD/build/dev/stage (and js/labextension).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PY="${1:-${PY:-python3}}"
shift || true
BIN="$(cd "$(dirname "$(command -v "$PY")")" && pwd)"
PY="$BIN/$(basename "$PY")"
export TABLOOM_PY_BIN="$BIN"
cd "$ROOT"

shopt -s nullglob
if (( $# > 0 )); then
  benchmarks=("$@")
else
  benchmarks=(bench/bench_*.py bench/bench_*.mjs)
fi
if [[ " ${benchmarks[*]} " == *".mjs "* && ! -f js/node_modules/playwright-core/package.json ]]; then
  (cd js && if [[ -f package-lock.json ]]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
fi

mode="full"
[[ "${BENCH_QUICK:-}" == 1 ]] && mode="quick"
failed=()
times=()
all_start=$(date +%s)
for b in "${benchmarks[@]}"; do
  echo "== $b ($mode)"
  start=$(date +%s)
  case "$b" in
    *.py) "$PY" "$b" ;;
    *.mjs) node "$b" ;;
    *) echo "not a benchmark: $b" >&2; false ;;
  esac
  status=$?
  seconds=$(( $(date +%s) - start ))
  times+=("$(printf '%5d s  %s' "$seconds" "$b")")
  if (( status != 0 )); then
    failed+=("$b")
    echo "== $b FAILED (exit status $status) after $seconds s"
  fi
done

echo
echo "benchmarks ($mode), $(( $(date +%s) - all_start )) s in all:"
printf '%s\n' "${times[@]}"
if (( ${#failed[@]} > 0 )); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all ${#benchmarks[@]} benchmarks ran to their end"
