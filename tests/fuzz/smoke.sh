#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for 20 seconds from its
# corpus, so that a regression input that crashes again fails the run.
# Prints a summary line in ctest's form; exits non-zero on any failure.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if ! cmake --preset fuzz >/dev/null || ! cmake --build --preset fuzz --target fuzz_targets; then
  echo "fuzz build failed"
  exit 1
fi
targets=(ddesub ruzid hostile_peer)
tests/fuzz/run.sh "$root/build/fuzz" 20 "${targets[@]}"
status=$?
# Count the failed targets from their logs; run.sh's exit status decides.
failed=0
for t in "${targets[@]}"; do
  if grep -qE "ERROR:|runtime error|invariant broken|wrong result" "$root/build/fuzz/fuzz/$t.log"; then
    failed=$((failed + 1))
  fi
done
if [ $status -ne 0 ] && [ $failed -eq 0 ]; then failed=1; fi
total=${#targets[@]}
passed=$((total - failed))
echo
echo "$((100 * passed / total))% tests passed, $failed tests failed out of $total"
exit $((failed > 0))
