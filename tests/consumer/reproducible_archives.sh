#!/usr/bin/env bash
# Two archives of one build tree, with the library and programs linked anew
# in between and a few seconds apart, must be identical byte for byte: no
# time, owner or order of the moment in the archive, no link time in a DLL
# or program.
#
#   tests/consumer/reproducible_archives.sh BUILD_DIR...   (built presets)
#
# Ends with the summary line "N% tests passed, F tests failed out of T".
set -u
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ruzid-reproducible.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
total=0

# The linked files of the shipped targets, outside the tests' own copies.
relink() {
  local build=$1
  find "$build" -maxdepth 3 \( -name 'libruzid.so*' -o -name 'libddeml.so*' -o -name ruzid.dll \
    -o -name formhost.exe -o -name libruzid.dll.a -o -name ruzid.lib \
    -o \( -name formhost -type f \) \) -not -path "$build/tests/*" -not -path "$build/_CPack*" \
    -not -path "$build/package/*" -delete
  cmake --build "$build" --target ruzid formhost >"$work/relink.log" 2>&1 ||
    { cat "$work/relink.log"; return 1; }
}

for build in "$@"; do
  build=$(cd "$build" && pwd)
  total=$((total + 1))
  name=$(basename "$build")
  mkdir -p "$work/$name/1" "$work/$name/2"
  ok=1
  for round in 1 2; do
    [ "$round" -eq 2 ] && { sleep 2; relink "$build" || ok=0; }
    archive=$(bash "$source_dir/cmake/make_archive.sh" "$build" 2>"$work/cpack.log") ||
      { cat "$work/cpack.log"; ok=0; break; }
    cp "$archive" "$work/$name/$round/"
  done
  first=$(ls "$work/$name/1" 2>/dev/null)
  if [ "$ok" -eq 1 ] && cmp -s "$work/$name/1/$first" "$work/$name/2/$first"; then
    echo "ok $name: $first twice the same ($(sha256sum <"$work/$name/1/$first" | cut -c1-16))"
  else
    echo "FAILED $name: the two archives differ"
    mkdir -p "$work/$name/x1" "$work/$name/x2"
    for round in 1 2; do
      case "$first" in
        *.zip) unzip -q "$work/$name/$round/$first" -d "$work/$name/x$round" ;;
        *) tar -xzf "$work/$name/$round/$first" -C "$work/$name/x$round" ;;
      esac
    done
    diff -r "$work/$name/x1" "$work/$name/x2" | head -20
    failed=$((failed + 1))
  fi
done
echo "$(((total - failed) * 100 / (total > 0 ? total : 1)))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
