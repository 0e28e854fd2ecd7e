#!/usr/bin/env bash
# The win32 archive as a user sees it:
#
#   tests/wine/zip_test.sh ZIP VERSION
#
# unpacks ZIP (ruzid-VERSION-win32.zip) into a temporary folder and checks:
#   layout        exactly the files of the package, under one top folder
#   README.txt    CRLF line ends and a "Trying it" section
#   runtime DLLs  ruzid.dll, formhost.exe and ruzidwatch.dll import only
#                 system DLLs (and formhost.exe ruzid.dll)
#   mingw         tests/consumer/consumer.c, compiled by i686-w64-mingw32-gcc
#                 against the archive's headers and lib/libruzid.dll.a and
#                 placed in its bin/, runs under Wine: a form serves an item
#                 and a DDEML client in the process requests it
#   ruzid.lib     msvc_imports.c, linked by lld-link against lib/ruzid.lib
#                 alone, imports all 19 exports and starts under Wine
#   versions      the version resources of bin/ruzid.dll, bin/formhost.exe
#                 and bin/ruzidwatch.dll, read by version_resource.cpp, say
#                 VERSION
# Ends with the summary line "N% tests passed, F tests failed out of T";
# the exit status is 1 when a check failed.
set -u

if [ $# -ne 2 ] || [ ! -f "$1" ]; then
  echo "usage: $0 ZIP VERSION" >&2
  exit 2
fi
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
for tool in unzip i686-w64-mingw32-gcc i686-w64-mingw32-objdump clang lld-link llvm-readobj c++; do
  command -v "$tool" >/dev/null || { echo "zip test: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ruzid-zip.XXXXXX") || exit 1
cleanup() {
  wine_session_stop
  rm -rf "$work"
}
# shellcheck source=tests/wine/wine_session.sh
. "$here/wine_session.sh"
trap cleanup EXIT

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "zip test: ok      $name"
    passed=$((passed + 1))
  else
    echo "zip test: FAILED  $name"
    sed 's/^/    /' "$work/check.log"
    failed=$((failed + 1))
  fi
}

top=$work/unpacked/$(basename "$zip" .zip)
unzip -q "$zip" -d "$work/unpacked" || { echo "zip test: cannot unpack $zip" >&2; exit 1; }

check_layout() {
  bash "$source_dir/tests/consumer/archive_layout.sh" "$zip"
}

# Every DLL a binary imports must be a system DLL or ruzid.dll.
check_runtime_dlls() {
  local binary dll status=0
  for binary in "$top/bin/ruzid.dll" "$top/bin/formhost.exe" "$top/bin/ruzidwatch.dll"; do
    [ -f "$binary" ] || { echo "no $binary"; return 1; }
    while read -r dll; do
      echo "$(basename "$binary") imports $dll"
      case "${dll,,}" in
        kernel32.dll | user32.dll | msvcrt.dll) ;;
        ruzid.dll) [ "$(basename "$binary")" = formhost.exe ] || status=1 ;;
        *) echo "  which is not in the archive"; status=1 ;;
      esac
    done < <(i686-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
  done
  return "$status"
}

run_in_bin() {
  (cd "$top/bin" && timeout 120 wine "$@")
}

check_mingw_consumer() {
  i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Wpedantic -Werror \
    -I"$top/include" "$source_dir/tests/consumer/consumer.c" -o "$top/bin/consumer.exe" \
    -L"$top/lib" -lruzid -luser32 || return 1
  run_in_bin ./consumer.exe
}

check_msvc_import_library() {
  clang --target=i686-w64-windows-gnu -std=c11 -O1 -Wall -Wextra -Werror -I"$top/include" \
    -c "$here/msvc_imports.c" -o "$work/msvc_imports.obj" || return 1
  lld-link /nologo /entry:ImportsEntry /subsystem:console /nodefaultlib \
    /out:"$top/bin/msvc_imports.exe" "$work/msvc_imports.obj" "$top/lib/ruzid.lib" || return 1
  local imported
  imported=$(llvm-readobj --coff-imports "$top/bin/msvc_imports.exe" | grep -c 'Symbol:')
  echo "msvc_imports.exe imports $imported names from ruzid.dll"
  [ "$imported" -eq 19 ] || return 1
  run_in_bin ./msvc_imports.exe
}

check_version_resource() {
  local binary=$1 out
  out=$("$work/version_resource" "$top/bin/$binary") || return 1
  echo "$out"
  local line
  for line in "FixedFileVersion=$version.0" "FixedProductVersion=$version.0" \
    "FileVersion=$version" "ProductVersion=$version" "ProductName=ruzid"; do
    grep -qxF "$line" <<<"$out" || { echo "missing: $line"; return 1; }
  done
  grep -q '^FileDescription=.' <<<"$out" || { echo "missing: FileDescription"; return 1; }
}

# Windows users read it in Notepad: every line ends with CRLF, and it says
# how to try the package.
check_readme() {
  local readme=$top/README.txt lines crlf
  lines=$(wc -l <"$readme")
  crlf=$(grep -c $'\r$' "$readme")
  echo "README.txt: $lines lines, $crlf with CRLF"
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && grep -q '^Trying it' "$readme"
}

check "layout" check_layout
check "README.txt" check_readme
check "runtime DLLs" check_runtime_dlls
if wine_session_start "$work/wine" 95; then
  trap cleanup EXIT # the session set its own
  check "mingw program against libruzid.dll.a" check_mingw_consumer
  check "ruzid.lib with lld-link" check_msvc_import_library
else
  echo "zip test: FAILED  no Wine session"
  failed=$((failed + 2))
fi
if c++ -std=c++20 -O1 "$here/version_resource.cpp" -o "$work/version_resource"; then
  check "version resource of ruzid.dll" check_version_resource ruzid.dll
  check "version resource of formhost.exe" check_version_resource formhost.exe
  check "version resource of ruzidwatch.dll" check_version_resource ruzidwatch.dll
else
  echo "zip test: FAILED  version_resource.cpp did not compile"
  failed=$((failed + 3))
fi

total=$((passed + failed))
echo "$((total == 0 ? 0 : 100 * passed / total))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
