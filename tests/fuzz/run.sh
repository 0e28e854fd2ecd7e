#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS, all at once, each from
# its seed corpus in tests/fuzz/corpus/<target> and its working corpus in
# BUILD_DIR/fuzz/corpus/<target> (new inputs go there; the seeds are never
# written). Crashes are kept in BUILD_DIR/fuzz/artifacts/<target>/.
# Prints one line per target and exits non-zero when any target failed.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ddesub ruzid hostile_peer)
fi

# UndefinedBehaviorSanitizer findings stop the run like any other crash.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
unset GXDDESW RUZID_FUZZ_TRACE

pids=()
for t in "${targets[@]}"; do
  exe=$build/tests/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "fuzz_$t: not built in $build" >&2
    exit 2
  fi
  work=$build/fuzz/corpus/$t
  artifacts=$build/fuzz/artifacts/$t
  mkdir -p "$work" "$artifacts"
  "$exe" "$work" "$here/corpus/$t" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=$((failed + 1)); fi
  log=$build/fuzz/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  echo "fuzz_$t: $status, ${runs:-0} runs in ${seconds} s, ${rate:-0} exec/s (log: $log)"
  if [ "$status" != ok ]; then
    grep -E "ERROR|runtime error|invariant broken|wrong result|Test unit written" "$log" | head -5
  fi
done
exit $((failed > 0))
