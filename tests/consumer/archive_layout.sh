#!/usr/bin/env bash
# Checks that an archive of ./run dist holds exactly the paths of its kind
# under one top folder named like the archive:
#
#   tests/consumer/archive_layout.sh dist/ruzid-1.0.0-linux-x86_64.tar.gz
#   tests/consumer/archive_layout.sh dist/ruzid-1.0.0-win32.zip
#
# Prints each file that should not be there and each that is missing; exit
# status 1 when there is one.
set -u

archive=${1:?usage: $0 ARCHIVE}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
name=$(basename "$archive")
case "$name" in
  *-linux-x86_64.tar.gz) top=${name%.tar.gz}; kind=linux; list() { tar tzf "$archive"; } ;;
  *-win32.zip) top=${name%.zip}; kind=win32; list() { unzip -Z1 "$archive"; } ;;
  *) echo "archive_layout: not an archive of ./run dist: $name" >&2; exit 2 ;;
esac

# The files the archive must hold (directories are implied), relative to
# the top folder; then the patterns of files it may hold besides them.
required=(README.txt share/doc/ruzid/README.md)
for header in "$source_dir"/include/ruzid/*.h; do
  required+=("include/ruzid/$(basename "$header")")
done
while IFS= read -r doc; do
  required+=("share/doc/ruzid/${doc}")
done < <(cd "$source_dir" && find docs examples -type f | sort)
if [ "$kind" = linux ]; then
  required+=(lib/libruzid.so.1 lib/libddeml.so.1 lib/cmake/ruzid/ruzidConfig.cmake
    lib/cmake/ruzid/ruzidConfigVersion.cmake lib/cmake/ruzid/ruzidTargets.cmake
    lib/pkgconfig/ruzid.pc bin/formhost)
  allowed='^(lib/lib(ruzid|ddeml)\.so(\.[0-9]+)*|lib/cmake/ruzid/ruzidTargets-[a-z]+\.cmake)$'
else
  required+=(bin/ruzid.dll bin/formhost.exe bin/ruzidwatch.dll lib/libruzid.dll.a lib/ruzid.lib)
  allowed='^$'
fi

status=0
declare -A listed=()
while IFS= read -r path; do
  case "$path" in
    */) continue ;;  # a directory entry
    "$top"/*) ;;
    *) echo "archive_layout: $path is outside the top folder $top/"; status=1; continue ;;
  esac
  listed["${path#"$top"/}"]=1
done < <(list)

declare -A wanted=()
for path in "${required[@]}"; do
  wanted["$path"]=1
  [ -n "${listed[$path]:-}" ] || { echo "archive_layout: $name lacks $top/$path"; status=1; }
done
for path in "${!listed[@]}"; do
  [ -n "${wanted[$path]:-}" ] && continue
  [[ "$path" =~ $allowed ]] && continue
  echo "archive_layout: $name should not hold $top/$path"
  status=1
done
[ "$status" -eq 0 ] && echo "archive_layout: $name holds the expected ${#listed[@]} files under $top/"
exit "$status"
