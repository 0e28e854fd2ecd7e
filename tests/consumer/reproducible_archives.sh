#!/usr/bin/env bash
# The archive of a built preset must not depend on where the sources and the
# build lie, nor on when it was linked: the shipped targets are built again
# in a second build folder of another name and length, configured from the
# sources seen through another path (build/source-seen-elsewhere, a link to
# the checkout), and the two archives must be identical byte for byte. A
# difference names the file inside the archive that differs.
#
#   tests/consumer/reproducible_archives.sh BUILD_DIR...   (build/PRESET, built)
#
# The second folder, build/PRESET-repro-longer-name, is kept, so that a later
# run builds only what changed. Ends with the summary line "N% tests passed,
# F tests failed out of T".
set -u
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/ruzid-reproducible.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
total=0

# The same checkout under a longer path: the compilers see other file names.
elsewhere=$source_dir/build/source-seen-elsewhere
mkdir -p "$source_dir/build"
ln -sfn .. "$elsewhere" || exit 1

# build_elsewhere PRESET FOLDER: configures the preset from the other path
# into FOLDER and builds the targets that the archive holds.
build_elsewhere() {
  local preset=$1 folder=$2 log=$work/$1-build.log
  if ! { cmake -S "$elsewhere" --preset "$preset" -B "$folder" &&
    cmake --build "$folder" -j"${JOBS:-8}" --target ruzid formhost; } >"$log" 2>&1; then
    tail -n 40 "$log"
    return 1
  fi
}

# pack BUILD_DIR FOLDER: makes the archive of BUILD_DIR and copies it into
# FOLDER.
pack() {
  local archive
  mkdir -p "$2"
  if ! archive=$(bash "$source_dir/cmake/make_archive.sh" "$1" 2>"$work/cpack.log") ||
    ! cp "$archive" "$2/"; then
    cat "$work/cpack.log"
    return 1
  fi
}

# unpack ARCHIVE FOLDER
unpack() {
  mkdir -p "$2"
  case "$1" in
    *.zip) unzip -q "$1" -d "$2" ;;
    *) tar -xzf "$1" -C "$2" ;;
  esac
}

# explain_difference FOLDER1 FOLDER2 ARCHIVE1 ARCHIVE2: names each file of
# the archive that differs or is in one of them only, with the first
# differing byte.
explain_difference() {
  local x1=$work/$1/x1 x2=$work/$1/x2 path byte named=0
  if ! unpack "$3" "$x1" || ! unpack "$4" "$x2"; then
    echo "  cannot unpack the archives"
    return
  fi
  while IFS= read -r path; do
    if [ ! -e "$x2/$path" ] && [ ! -L "$x2/$path" ]; then
      echo "  $path: only in the archive of $1"
    elif [ ! -e "$x1/$path" ] && [ ! -L "$x1/$path" ]; then
      echo "  $path: only in the archive of $2"
    elif [ -L "$x1/$path" ] || [ -L "$x2/$path" ]; then
      [ "$(readlink "$x1/$path")" != "$(readlink "$x2/$path")" ] || continue
      echo "  $path: the links differ ($(readlink "$x1/$path") / $(readlink "$x2/$path"))"
    elif ! cmp -s "$x1/$path" "$x2/$path"; then
      byte=$(cmp "$x1/$path" "$x2/$path" 2>&1 | sed -n 's/.* byte \([0-9]*\).*/\1/p')
      echo "  $path differs from byte ${byte:-?} on (sizes $(stat -c %s "$x1/$path")" \
        "in $1, $(stat -c %s "$x2/$path") in $2)"
    else
      continue
    fi
    named=1
  done < <({ (cd "$x1" && find . ! -type d) && (cd "$x2" && find . ! -type d); } |
    sed 's|^\./||' | LC_ALL=C sort -u)
  [ "$named" -eq 1 ] || echo "  the files are the same: the archives differ in their entries' metadata"
}

for build in "$@"; do
  total=$((total + 1))
  build=$(cd "$build" && pwd) || { failed=$((failed + 1)); continue; }
  name=$(basename "$build")
  folder=$source_dir/build/$name-repro-longer-name
  ok=0
  if pack "$build" "$work/$name/1" && build_elsewhere "$name" "$folder" &&
    pack "$folder" "$work/$name/2"; then
    ok=1
  fi
  first=$(ls "$work/$name/1" 2>/dev/null)
  if [ "$ok" -eq 1 ] && cmp -s "$work/$name/1/$first" "$work/$name/2/$first"; then
    echo "ok $name: $first the same from $(basename "$folder")" \
      "($(sha256sum <"$work/$name/1/$first" | cut -c1-16))"
  elif [ "$ok" -eq 1 ]; then
    echo "FAILED $name: $first differs when built in $(basename "$folder")"
    explain_difference "$name" "$(basename "$folder")" "$work/$name/1/$first" \
      "$work/$name/2/$first"
    failed=$((failed + 1))
  else
    echo "FAILED $name: could not make both archives"
    failed=$((failed + 1))
  fi
done
echo "$(((total - failed) * 100 / (total > 0 ? total : 1)))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
