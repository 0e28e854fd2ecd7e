#!/bin/sh
# Runs every benchmark executable built in BUILD_DIR/tests/bench and prints
# what it measured.
#
# The bridge pairs (bench_bridge_* except the memory one) are printed as one
# table: operation, other conversations open, item names, bridge time, raw
# DDEML time and their ratio. The same rows go to BUILD_DIR/bench/pairs.csv,
# the memory figures, each with its target and whether it holds, to
# BUILD_DIR/bench/memory.csv, and, where gnuplot is installed, a chart of
# ratio by operation and of cost against open conversations and advise links
# to BUILD_DIR/bench/bench.png. The scale points (how a cost grows with up to
# 10000 other conversations and advise links and with the value's size up to
# 16 KiB; per link for "updt") go to BUILD_DIR/bench/scale.csv and their
# chart, on log axes with the bridge/raw ratio beside, to
# BUILD_DIR/bench/scale.png. The
# full output of each pair benchmark is kept in BUILD_DIR/bench/<name>.log.
# Where valgrind is installed, each pair with no other conversations open
# and short names is also counted in instructions per operation under
# callgrind, both sides in one run, into BUILD_DIR/bench/instructions.csv
# (operation,bridge,raw,ratio); the dumps stay in BUILD_DIR/bench/callgrind
# for callgrind_annotate.
# Any other executable prints its own table.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build="$1"
dir="$build/tests/bench"
out="$build/bench"
if [ ! -d "$dir" ]; then
  echo "no benchmarks in $dir (configure with -DRUZID_BENCH=ON)" >&2
  exit 1
fi
mkdir -p "$out"
pairs="$out/pairs.csv"
memory="$out/memory.csv"
scale="$out/scale.csv"
echo "operation,others,names,bridge_ns,raw_ns,ratio" >"$pairs"
echo "measure,measured,target,holds" >"$memory"
echo "operation,n,bridge_ns,raw_ns" >"$scale"

found=0
for exe in "$dir"/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  found=1
  name=$(basename "$exe")
  case "$name" in
    bench_bridge_memory)
      echo "== $name (full output in $out/$name.log)"
      "$exe" --memory_out="$out/$name.csv" >"$out/$name.log" 2>&1 || {
        tail -n 20 "$out/$name.log" >&2
        exit 1
      }
      cat "$out/$name.csv" >>"$memory"
      ;;
    bench_bridge_*)
      echo "== $name (full output in $out/$name.log)"
      "$exe" --pairs_out="$out/$name.csv" --scale_out="$out/$name.scale.csv" \
        >"$out/$name.log" 2>&1 || {
        tail -n 20 "$out/$name.log" >&2
        exit 1
      }
      cat "$out/$name.csv" >>"$pairs"
      cat "$out/$name.scale.csv" >>"$scale"
      ;;
    *)
      echo "== $name"
      "$exe" --benchmark_counters_tabular=true
      ;;
  esac
done
if [ "$found" -eq 0 ]; then
  echo "no benchmark executables in $dir" >&2
  exit 1
fi

# Instructions per operation, every pair with no other conversations open
# and short names, counted under callgrind in one run per executable (see
# tests/bench/bench_loop.h); each dump is of the benchmark's counted steps.
instructions="$out/instructions.csv"
if command -v valgrind >/dev/null 2>&1; then
  counts="$out/callgrind"
  rm -rf "$counts"
  mkdir -p "$counts"
  for exe in "$dir"/bench_bridge_*; do
    name=$(basename "$exe")
    [ "$name" = bench_bridge_memory ] && continue
    echo "== $name under callgrind (log in $counts/$name.log)"
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$counts/$name.out" \
      "$exe" --instructions '--benchmark_filter=^(bridge|raw) [^|]*[|]0[|]short(/|$)' \
      >"$counts/$name.log" 2>&1 || {
      tail -n 20 "$counts/$name.log" >&2
      exit 1
    }
    ls -v "$counts/$name.out".* >>"$counts/dumps"
  done
  steps=$(sed -n 's/.*kCountedSteps = \([0-9]*\);.*/\1/p' "$(dirname "$0")/bench_loop.h")
  # The dumps in the order they were made, each "side operation|0|short".
  tr '\n' '\0' <"$counts/dumps" |
    xargs -0 awk -v steps="$steps" '
      /^desc: Trigger: Client Request: / {
        sub(/^desc: Trigger: Client Request: /, ""); split($0, k, "|")
        side = substr(k[1], 1, index(k[1], " ") - 1); op = substr(k[1], index(k[1], " ") + 1)
      }
      /^totals: / && side != "" {
        if (!(op in seen)) { seen[op] = 1; order[++n] = op }
        count[side, op] = $2 / steps; side = ""
      }
      END {
        print "operation,bridge,raw,ratio"
        for (i = 1; i <= n; i++) {
          op = order[i]
          if (!((("bridge", op) in count) && (("raw", op) in count))) continue
          printf "%s,%.0f,%.0f,%.3f\n", op, count["bridge", op], count["raw", op],
            count["bridge", op] / count["raw", op]
        }
      }' >"$instructions"
else
  echo "valgrind is not installed: no instruction counts" >&2
  rm -f "$instructions"
fi

# The one table of every pair.
echo
echo "== bridge beside raw DDEML (median CPU time per operation)"
awk -F, 'NR == 1 {
    printf "%-22s %6s %5s %11s %11s %6s\n", "operation", "others", "names", "bridge ns", "raw ns",
      "ratio"
    next
  }
  { printf "%-22s %6s %5s %11.1f %11.1f %6.2f\n", $1, $2, $3, $4, $5, $6 }' "$pairs"

if [ -f "$instructions" ]; then
  echo
  echo "== bridge beside raw DDEML (instructions per operation, callgrind)"
  awk -F, 'NR == 1 { printf "%-22s %10s %10s %6s\n", "operation", "bridge", "raw", "ratio"; next }
    { printf "%-22s %10s %10s %6.2f\n", $1, $2, $3, $4 }' "$instructions"
fi

# "updt" per advise link.
awk -F, '$1 ~ /^updt / && $2 == 0 && $3 == "short" {
    split($1, w, " "); links = w[2]
    printf "updt per advise link, %3d links: bridge %8.1f ns, DdePostAdvise %8.1f ns, ratio %.2f\n",
      links, $4 / links, $5 / links, $6
  }' "$pairs"

# How the costs grow.
echo
echo "== scale (median CPU time per operation; updt per advise link)"
awk -F, 'NR == 1 { printf "%-18s %6s %11s %11s %6s\n", "operation", "n", "bridge ns", "raw ns", "ratio"; next }
  { printf "%-18s %6s %11.1f %11.1f %6.2f\n", $1, $2, $3, $4, $3 / $4 }' "$scale"
# Flat: the bridge's cost at 10000 against that at 0 conversations and at 10
# links.
awk -F, 'NR > 1 { cost[$1 "|" $2] = $3 }
  function flat(what, from, to, limit,   a, b) {
    a = cost[what "|" from]; b = cost[what "|" to]
    if (a == "" || b == "") return
    printf "%-18s at %5s / at %5s: %5.2f (target <= %.1f) %s\n", what, to, from, b / a, limit,
      b / a <= limit ? "holds" : "MISSED"
  }
  END { flat("request to srvr", 0, 10000, 1.1); flat("updt", 10, 10000, 1.5) }' "$scale"

if [ "$(wc -l <"$memory")" -gt 1 ]; then
  echo
  echo "== memory"
  awk -F, '{ printf "%-50s %14s %16s %s\n", $1, $2, $3, $4 }' "$memory"
fi

# The chart.
if command -v gnuplot >/dev/null 2>&1; then
  ratio="$out/ratio.dat"
  awk -F, 'NR > 1 && $2 == 0 && $3 == "short" { printf "\"%s\" %s\n", $1, $6 }' \
    "$pairs" >"$ratio"
  conversations="$out/conversations.dat"
  awk -F, 'NR > 1 && $3 == "short" {
      if (!($1 in seen)) { seen[$1] = ++n; op[n] = $1 }
      row[seen[$1]] = row[seen[$1]] sprintf("%s %s %s\n", $2, $4, $5)
    }
    END { for (i = 1; i <= n; i++) printf "\"%s\"\n%s\n\n", op[i], row[i] }' \
    "$pairs" >"$conversations"
  blocks=$(grep -c '^"' "$conversations" || true)
  links="$out/links.dat"
  awk -F, '$1 ~ /^updt / && $2 == 0 && $3 == "short" {
      split($1, w, " "); printf "%s %s %s\n", w[2], $4, $5
    }' "$pairs" >"$links"
  gnuplot <<EOF || echo "gnuplot failed; the CSV rows are in $pairs" >&2
set terminal pngcairo size 1400,1600 font ",10"
set output "$out/bench.png"
set multiplot layout 3,1 title "bridge beside raw DDEML, in process"
set title "ratio by operation (no other conversations open)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set ylabel "bridge / raw"
set xtics rotate by -30 scale 0
set yrange [0:*]
set grid ytics
set arrow 1 from graph 0, first 3 to graph 1, first 3 nohead dt 2 lc rgb "red"
set arrow 2 from graph 0, first 1.5 to graph 1, first 1.5 nohead dt 3 lc rgb "orange"
set label 1 "3" at graph 1, first 3 offset 0.5, 0 tc rgb "red"
set label 2 "1.5" at graph 1, first 1.5 offset 0.5, 0 tc rgb "orange"
plot "$ratio" using 2:xtic(1) title "bridge / raw"
unset arrow 1
unset arrow 2
unset label 1
unset label 2
set style data linespoints
set yrange [*:*]
set title "bridge time against other conversations open"
set xlabel "other conversations open"
set ylabel "ns per operation (log)"
set logscale y
set xtics rotate by 0 scale 1
set xrange [-1:32]
set key outside right
plot for [i=0:$((blocks - 1))] "$conversations" index i using 1:2 title columnheader(1)
set title "updt against advise links (no other conversations open)"
set xlabel "advise links"
set ylabel "ns per updt (log)"
set logscale x
set xrange [0.8:150]
plot "$links" using 1:2 title "bridge updt", "" using 1:3 title "DdePostAdvise"
unset multiplot
EOF
  [ -f "$out/bench.png" ] && echo "chart: $out/bench.png"

  # The scale chart: per operation, the cost and the bridge/raw ratio
  # against n on log axes (no other conversations drawn at 1).
  gnuplot <<EOF || echo "gnuplot failed; the CSV rows are in $scale" >&2
set terminal pngcairo size 1400,1400 font ",10"
set output "$out/scale.png"
set datafile separator ","
set multiplot layout 3,2 title "how the costs grow, bridge beside raw DDEML, in process"
set style data linespoints
set grid xtics ytics
set key top left
set logscale x
x(n) = n > 0 ? n : 1
set title "request to srvr against other conversations open"
set xlabel "other conversations open (0 drawn at 1)"
set ylabel "ns per operation (log)"
set logscale y
plot "< grep '^request to srvr,' $scale" using (x(\$2)):3 title "bridge", "" using (x(\$2)):4 title "raw"
unset logscale y
set yrange [0:*]
set ylabel "bridge / raw"
set title "request to srvr: ratio"
plot "< grep '^request to srvr,' $scale" using (x(\$2)):(\$3/\$4) title "bridge / raw"
set autoscale y
set logscale y
set title "updt per advise link against advise links"
set xlabel "advise links"
set ylabel "ns per link (log)"
plot "< grep '^updt,' $scale" using 2:3 title "bridge", "" using 2:4 title "DdePostAdvise"
unset logscale y
set yrange [0:*]
set ylabel "bridge / raw"
set title "updt: ratio"
plot "< grep '^updt,' $scale" using 2:(\$3/\$4) title "bridge / DdePostAdvise"
set autoscale y
set logscale y
set title "rqst 1 item against the size of the value"
set xlabel "value bytes"
set ylabel "ns per operation (log)"
plot "< grep '^rqst 1 item,' $scale" using 2:3 title "bridge", "" using 2:4 title "raw"
unset logscale y
set yrange [0:*]
set ylabel "bridge / raw"
set title "rqst 1 item: ratio"
plot "< grep '^rqst 1 item,' $scale" using 2:(\$3/\$4) title "bridge / raw"
unset multiplot
EOF
  [ -f "$out/scale.png" ] && echo "chart: $out/scale.png"
fi
echo "rows: $pairs, $memory, $scale"
[ -f "$instructions" ] && echo "instructions: $instructions"

