#!/usr/bin/env bash
# Writes the archive of a built preset with CPack into BUILD_DIR/package,
# made reproducible (cmake/reproducible_archive.sh), and prints its path.
# The time of every entry, and the one in the header of the stripped
# Windows binaries, is SOURCE_DATE_EPOCH when set, else the last commit's.
#
#   cmake/make_archive.sh BUILD_DIR
set -u
build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null)}
epoch=${epoch:-$(date +%s)}
rm -f "$build"/package/ruzid-*
# strip stamps the header of a Windows binary it rewrites with the time it
# is given, or else with the moment.
(cd "$build" && SOURCE_DATE_EPOCH=$epoch cpack >&2) || exit 1
found=0
for archive in "$build"/package/ruzid-*.tar.gz "$build"/package/ruzid-*.zip; do
  [ -f "$archive" ] || continue
  bash "$here/reproducible_archive.sh" "$archive" "$epoch" || exit 1
  echo "$archive"
  found=1
done
[ "$found" -eq 1 ]
