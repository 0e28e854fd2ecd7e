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
# standing alone it starts its own. Sizes: WCOST_ROUNDS (5),
# WCOST_REQUESTS (1000).
set -u
build=$(cd "${1:?usage: $0 WIN32_BUILD_DIR}" && pwd)
dir="$build/tests/bench/wine"
formhost="$build/tools/formhost/formhost.exe"
out="$build/bench"
rounds=${WCOST_ROUNDS:-5}
requests=${WCOST_REQUESTS:-1000}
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

for round in $(seq 1 "$rounds"); do
  one_run none "$round" || exit 1

  timeout 700 wine "$dir/wine_bench_idle_hooks_installer.exe" >"$out/watch-cost-idle.txt" 2>&1 &
  idle=$!
  wait_for_line "$out/watch-cost-idle.txt" hooked || exit 1
  one_run idle-hooks "$round" || exit 1
  timeout 30 wine "$dir/wine_bench_idle_hooks_installer.exe" stop
  wait "$idle" || { echo "watch_cost.sh: the idle hooks were not removed" >&2; exit 1; }

  timeout 700 wine "$formhost" watch --for 600 >"$out/watch-cost-watch.out" 2>"$out/watch-cost-watch.err" &
  watcher=$!
  wait_for_line "$out/watch-cost-watch.err" '^formhost: watching' || exit 1
  one_run watch "$round" || exit 1
  kill -INT "$watcher"
  wait "$watcher" || { echo "watch_cost.sh: the watch exited with $?" >&2; exit 1; }
  tr -d '\r' <"$out/watch-cost-watch.out" | tail -n 1 | sed 's/^/watch_cost.sh: round '"$round"': /'
  echo "watch_cost.sh: round $round of $rounds done"
done

csv="$out/watch-cost.csv"
awk '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n[$2]++; v[$2, n[$2]] = $3 }
  END {
    for (s in n) { for (i = 1; i <= n[s]; i++) l[i] = v[s, i]; m[s] = median(l, n[s]) }
    print "no_hooks_us,idle_hooks_us,watch_us,idle_to_none,watch_to_idle,rounds"
    printf "%.2f,%.2f,%.2f,%.3f,%.3f,%d\n", m["none"], m["idle-hooks"], m["watch"],
      m["idle-hooks"] / m["none"], m["watch"] / m["idle-hooks"], n["watch"]
  }' "$results" >"$csv"
echo
echo "== what formhost watch costs the watched programs: $requests request round trips, plain client and server (median us)"
awk -F, 'NR == 2 {
    printf "%-28s %10.1f\n%-28s %10.1f  (%.2fx no hooks)\n%-28s %10.1f  (%.2fx the idle hooks; target 1.15, %s; %d rounds)\n",
      "no hooks", $1, "hooks that forward nothing", $2, $4, "formhost watch running", $3, $5,
      $5 <= 1.15 ? "met" : "NOT met", $6
  }' "$csv"
echo "rows: $csv"
