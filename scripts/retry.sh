# retry STEP WHAT COMMAND...: runs COMMAND; when it fails (a registry that resets the
# connection, a timeout), waits and tries again, three tries in all. The failure message names
# the step and what it was downloading. RETRY_PAUSE sets the first pause in seconds (doubled
# after each try).
retry() {
  local step="$1" what="$2" try=1 pause="${RETRY_PAUSE:-15}" status
  shift 2
  while true; do
    status=0
    "$@" || status=$?
    if (( status == 0 )); then
      return 0
    fi
    if (( try >= 3 )); then
      echo "$step: downloading $what failed $try times (exit status $status); the last try was: $*" >&2
      return "$status"
    fi
    echo "$step: downloading $what failed (exit status $status); trying again in $pause s (try $((try + 1)) of 3)" >&2
    sleep "$pause"
    try=$((try + 1))
    pause=$((pause * 2))
  done
}

# Run as a script: scripts/retry.sh STEP WHAT COMMAND...
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  retry "$@"
fi
