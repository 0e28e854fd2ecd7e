#!/usr/bin/env bash
# Runs the cross-process benchmark of a win32 build folder under Wine.
#
#   tests/bench/wine/run.sh WIN32_BUILD_DIR
#
# Builds nothing. Starts its own Xvfb on a free display and a fresh 32-bit
# prefix in WIN32_BUILD_DIR/bench/wine-prefix, then runs the client against
# the form's server and against the raw DDEML server, in alternating order,
# ROUNDS times. Prints a table (operation; bridge us, raw us and their ratio,
# the medians over the rounds of each run's median; the median and range of
# the ratios of the rounds, whose two runs were back to back) and writes its
# rows to WIN32_BUILD_DIR/bench/wine.csv. Stops the
# wineserver and the Xvfb it started on every way out; every wait is
# bounded.
#
# Sizes, from the environment: WBENCH_ROUNDS (10; each order runs first
# half the time), WBENCH_REQUESTS (2000 request round trips per run),
# WBENCH_ADVISES (500 single advises per run), WBENCH_BURST (1000 advises
# per burst, 5 bursts per run), WBENCH_PARTNER_ROUNDS (3) and
# WBENCH_PARTNER_REQUESTS (300) for the alternating-partners row.
#
# The alternating-partners row: DDESUB's requests to a server on Wine's
# DDEML (which sends a trailing acknowledgement after each answer) and to a
# window server (which sends none), each alone and then alternating; the
# alternating mean per request against the mean of the two single-partner
# means (target: within 1.20). Its rows go to WIN32_BUILD_DIR/bench/wine-partners.csv.
set -u

if [ $# -ne 1 ] || [ ! -f "$1/tests/bench/wine/wine_bench_client.exe" ]; then
  echo "usage: $0 WIN32_BUILD_DIR (a built win32 folder with tests/bench/wine)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
dir="$build/tests/bench/wine"
out="$build/bench"
rounds=${WBENCH_ROUNDS:-10}
requests=${WBENCH_REQUESTS:-2000}
advises=${WBENCH_ADVISES:-500}
burst=${WBENCH_BURST:-1000}
partner_rounds=${WBENCH_PARTNER_ROUNDS:-3}
partner_requests=${WBENCH_PARTNER_REQUESTS:-300}
for n in "$rounds" "$requests" "$advises" "$burst" "$partner_rounds" "$partner_requests"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: sizes must be whole numbers above 0" >&2; exit 2; }
done
mkdir -p "$out"

# shellcheck source=tests/wine/wine_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../wine/wine_session.sh"
wine_session_start "$out/wine-prefix" 141 || exit 1
# One wineserver for all the runs, so that none of them pays for its start.
timeout 20 wineserver -p >/dev/null 2>&1

# One client run: its "wbench" lines, tagged with the round, go to results.
results="$out/wine-results.txt"
: >"$results"
rm -f "$out"/wine-form-*.log "$out"/wine-raw-*.log
run_side() {
  local side=$1 round=$2 log="$out/wine-$1-$2.log"
  if ! timeout 600 wine "$dir/wine_bench_client.exe" "$side" "$requests" "$advises" "$burst" \
    >"$log" 2>&1; then
    echo "run.sh: the $side run of round $round failed (within 600 s); its output:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  sed -n "s/^wbench /$round /p" "$log" | tr -d '\r' >>"$results"
}

echo "wine bench: $rounds rounds of $requests requests, $advises single advises," \
  "5 bursts of $burst advises per side"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="form raw"; else order="raw form"; fi
  for side in $order; do
    run_side "$side" "$round" || exit 1
  done
  echo "wine bench: round $round of $rounds done"
done

# Medians over the rounds of each run's median, and the range of the ratios
# of the rounds (both sides of a round ran back to back).
csv="$out/wine.csv"
awk '
  function median(list, n,    i, j, t, a) {
    for (i = 1; i <= n; i++) a[i] = list[i]
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { value[$3, $2, $1] = $4; rounds[$1] = 1; if (!($3 in seen)) { seen[$3] = ++ops; op[ops] = $3 } }
  END {
    print "operation,bridge_us,raw_us,ratio,round_ratio_median,round_ratio_min,round_ratio_max,rounds"
    for (k = 1; k <= ops; k++) {
      nb = nr = nq = 0; lo = ""; hi = ""; split("", rq)
      for (r in rounds) {
        if ((op[k], "form", r) in value) b[++nb] = value[op[k], "form", r]
        if ((op[k], "raw", r) in value) w[++nr] = value[op[k], "raw", r]
        if (((op[k], "form", r) in value) && ((op[k], "raw", r) in value) && value[op[k], "raw", r] > 0) {
          q = value[op[k], "form", r] / value[op[k], "raw", r]
          if (lo == "" || q < lo) lo = q
          if (hi == "" || q > hi) hi = q
          rq[++nq] = q
        }
      }
      if (nb == 0 || nr == 0) continue
      mb = median(b, nb); mr = median(w, nr)
      printf "%s,%.2f,%.2f,%.3f,%.3f,%.3f,%.3f,%d\n", op[k], mb, mr, mb / mr, median(rq, nq), lo, hi, nq
    }
  }' "$results" >"$csv"

echo
echo "== bridge beside raw DDEML, across processes under Wine (median us per operation)"
awk -F, 'NR == 1 {
    printf "%-14s %10s %10s %6s  %s\n", "operation", "bridge us", "raw us", "ratio", "ratio of each round: median, range"
    next
  }
  { printf "%-14s %10.1f %10.1f %6.2f  %.2f, %.2f-%.2f (%d rounds)\n", $1, $2, $3, $4, $5, $6, $7, $8 }' "$csv"
echo "(request: a client's XTYP_REQUEST round trip, up to the delivery of the"
echo " WM_DDE_ACK that the system's DDEML sends after it; advise-one: from asking the"
echo " server for one new value to its XTYP_ADVDATA in the client; advise-burst: per"
echo " value of $burst back-to-back updates; update-call: the server's own \"updt\" call"
echo " against its DdePostAdvise call, in those bursts; target: ratio within 1.10)"
# What the runs saw besides times: the data sizes of each side (the same
# when both servers sent the same bytes), and requests whose trailing
# acknowledgement never came (each of those carries a 1 s wait).
for side in form raw; do
  sizes=$(cat "$out"/wine-"$side"-*.log | tr -d '\r' |
    awk '$1 == "winfo" && $3 == "bytes" { s[$2 " " $4 " bytes"] = 1 }
      END { for (k in s) printf "%s%s", n++ ? ", " : "", k }')
  missing=$(cat "$out"/wine-"$side"-*.log | tr -d '\r' |
    awk '$1 == "winfo" && $3 == "without-trailing-ack" { n += $4 } END { print n + 0 }')
  echo "$side: data $sizes; requests without their trailing WM_DDE_ACK: $missing"
done
echo "rows: $csv"

# The alternating-partners row.
presults="$out/wine-partners-results.txt"
: >"$presults"
for round in $(seq 1 "$partner_rounds"); do
  log="$out/wine-partners-$round.log"
  if ! timeout 600 wine "$dir/wine_bench_partners.exe" "$partner_requests" >"$log" 2>&1; then
    echo "run.sh: the alternating-partners run $round failed (within 600 s); its output:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  tr -d '\r' <"$log" | sed -n "s/^wbench partners /$round /p" >>"$presults"
done
pcsv="$out/wine-partners.csv"
awk '
  { mean[$2] += $4; n[$2]++ }
  END {
    d = mean["ddeml-only"] / n["ddeml-only"]; w = mean["window-only"] / n["window-only"]
    a = mean["alternating"] / n["alternating"]
    print "ddeml_only_us,window_only_us,alternating_us,ratio,rounds"
    printf "%.2f,%.2f,%.2f,%.3f,%d\n", d, w, a, a / ((d + w) / 2), n["alternating"]
  }' "$presults" >"$pcsv"
echo
echo "== DDESUB requests to two partners, one that sends a trailing acknowledgement and one that does not (mean us per request)"
awk -F, 'NR == 2 {
    printf "ddeml only %.1f, window only %.1f, alternating %.1f: ratio %.2f of the mean of the two (target 1.20, %s; %d rounds)\n",
      $1, $2, $3, $4, $4 <= 1.20 ? "met" : "NOT met", $5
  }' "$pcsv"
echo "rows: $pcsv"

# What formhost watch costs the programs it watches.
bash "$(dirname "${BASH_SOURCE[0]}")/watch_cost.sh" "$build"
