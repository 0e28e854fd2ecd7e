#!/usr/bin/env bash
# What formhost watch costs the programs it watches, under Wine: 1000
# request round trips between a plain DDEML client and a plain DDEML
# server (wine_bench_client.exe raw), in three settings, each ROUNDS times
# in turn: no hooks; hooks that forward nothing (the baseline of any global
# hook under Wine); formhost watch running. Prints the medians of the runs'
# median round trips and the watch's ratio to the idle hooks (target: at
# most 1.15). Not a test.
#
#   tests/bench/wine/watch_cost.sh WIN32_BUILD_DIR
#
# Sourced Wine session: run from tests/bench/wine/run.sh, which has one;
# standing alone it starts its own. Sizes: WCOST_ROUNDS (6),
# WCOST_REQUESTS (1000).
set -u
build=$(cd "${1:?usage: $0 WIN32_BUILD_DIR}" && pwd)
dir="$build/tests/bench/wine"
formhost="$build/tools/formhost/formhost.exe"
out="$build/bench"
rounds=${WCOST_ROUNDS:-6}
requests=${WCOST_REQUESTS:-1000}
settle=2  # seconds for a program just started to settle
mkdir -p "$out"
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=tests/wine/wine_session.sh
  . "$(dirname "${BASH_SOURCE[0]}")/../../wine/wine_session.sh"
  wine_session_start "$out/wine-prefix" 141 || exit 1
fi
results="$out/watch-cost-results.txt"
: >"$results"

one_run() {  # one_run SETTING ROUND: the client's request median, appended
  local log="$out/watch-cost-$1-$2.log"
  timeout 600 wine "$dir/wine_bench_client.exe" raw "$requests" 1 1 >"$log" 2>&1 || {
    echo "watch_cost.sh: the $1 run of round $2 failed; its output:" >&2
    tail -n 20 "$log" >&2
    return 1
  }
  tr -d '\r' <"$log" | awk -v s="$1" -v r="$2" '$1 == "wbench" && $3 == "request" { print r, s, $4 }' >>"$results"
}

wait_for_line() {  # wait_for_line FILE TEXT
  for _ in $(seq 1 120); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.25
  done
  echo "watch_cost.sh: no \"$2\" in $1: $(cat "$1")" >&2
  return 1
}

run_none() { one_run none "$1"; }

run_idle_hooks() {
  timeout 700 wine "$dir/wine_bench_idle_hooks_installer.exe" >"$out/watch-cost-idle.txt" 2>&1 &
  local idle=$!
  wait_for_line "$out/watch-cost-idle.txt" hooked || return 1
  sleep "$settle"
  one_run idle-hooks "$1" || return 1
  timeout 30 wine "$dir/wine_bench_idle_hooks_installer.exe" stop
  wait "$idle" || { echo "watch_cost.sh: the idle hooks were not removed" >&2; return 1; }
}

run_watch() {
  timeout --foreground 700 wine "$formhost" watch --for 600 >"$out/watch-cost-watch.out" \
    2>"$out/watch-cost-watch.err" &
  local watcher=$!
  wait_for_line "$out/watch-cost-watch.err" '^formhost: watching' || return 1
  sleep "$settle"
  one_run watch "$1" || return 1
  kill -INT "$watcher"
  wait "$watcher" || { echo "watch_cost.sh: the watch exited with $?" >&2; return 1; }
  tr -d '\r' <"$out/watch-cost-watch.out" | tail -n 1 | sed "s/^/watch_cost.sh: round $1: /"
}

# The settings take turns at going first, and each waits for the program
# it started to settle before it measures.
orders=("none idle_hooks watch" "idle_hooks watch none" "watch none idle_hooks")
for round in $(seq 1 "$rounds"); do
  for setting in ${orders[$(((round - 1) % 3))]}; do
    "run_$setting" "$round" || exit 1
  done
  echo "watch_cost.sh: round $round of $rounds done"
done

csv="$out/watch-cost.csv"
awk '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n[$2]++; v[$2, n[$2]] = $3; at[$2, $1] = $3; rounds[$1] = 1 }
  END {
    for (s in n) { for (i = 1; i <= n[s]; i++) l[i] = v[s, i]; m[s] = median(l, n[s]) }
    # The three runs of a round ran back to back, under the same load.
    for (r in rounds) {
      if ((("watch", r) in at) && ((("idle-hooks", r) in at)) && at["idle-hooks", r] > 0) {
        q[++nq] = at["watch", r] / at["idle-hooks", r]
        lo = (lo == "" || q[nq] < lo) ? q[nq] : lo
        hi = (hi == "" || q[nq] > hi) ? q[nq] : hi
      }
    }
    print "no_hooks_us,idle_hooks_us,watch_us,idle_to_none,watch_to_idle,round_ratio_median,round_ratio_min,round_ratio_max,rounds"
    printf "%.2f,%.2f,%.2f,%.3f,%.3f,%.3f,%.3f,%.3f,%d\n", m["none"], m["idle-hooks"], m["watch"],
      m["idle-hooks"] / m["none"], m["watch"] / m["idle-hooks"], median(q, nq), lo, hi, nq
  }' "$results" >"$csv"
echo
echo "== what formhost watch costs the watched programs: $requests request round trips, plain client and server (median us of the runs)"
awk -F, 'NR == 2 {
    printf "%-28s %10.1f\n%-28s %10.1f  (%.2fx no hooks)\n%-28s %10.1f  (%.2fx the idle hooks)\n",
      "no hooks", $1, "hooks that forward nothing", $2, $4, "formhost watch running", $3, $5
    printf "watch / idle hooks in each round: median %.2f, range %.2f-%.2f (%d rounds); target 1.15, %s\n",
      $6, $7, $8, $9, $6 <= 1.15 ? "met" : "NOT met"
  }' "$csv"
echo "(the load average while it ran: $(cut -d" " -f1-3 /proc/loadavg 2>/dev/null))"
echo "rows: $csv"
