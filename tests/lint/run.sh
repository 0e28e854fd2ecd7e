#!/usr/bin/env bash
# The lint stage: clang-tidy with the repository's .clang-tidy over the
# library, the DDEML stand-in and the tools, the files checked in parallel.
#
#   tests/lint/run.sh [--report] NATIVE_BUILD [WIN32_BUILD]
#
# NATIVE_BUILD is a configured native build (its compile_commands.json): every
# file of bridge/, ddesub/, ddeml/ and tools/ is checked as it compiles there.
# WIN32_BUILD, when given, is a configured win32 build: the files whose own
# text or whose project headers hold Windows-only code are checked again for
# the mingw target, with mingw's C++ headers. Prints every finding once and a
# summary line; exits 1 on any finding unless --report is given.
set -uo pipefail

report=0
if [ "${1:-}" = "--report" ]; then
  report=1
  shift
fi
native=${1:?usage: tests/lint/run.sh [--report] NATIVE_BUILD [WIN32_BUILD]}
win32=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
  echo "lint: clang-tidy is not installed"
  exit 1
fi

# Prints the checked files of a build's compile commands; with "windows",
# only those that hold Windows-only code or include a project header that does.
checked_files() {
  python3 - "$1/compile_commands.json" "$root" "$2" <<'PY'
import json, os, re, sys
commands, root, which = sys.argv[1:4]
folders = ("bridge", "ddesub", "ddeml", "tools")
def windows_only(path):
    # A file CMake compiles for Windows alone says so by its name.
    if path.endswith("_win32.cpp"):
        return True
    text = open(path, errors="replace").read()
    if "_WIN32" in text:
        return True
    for name in re.findall(r'#include "([^"]+)"', text):
        for base in (os.path.dirname(path), root):
            header = os.path.join(base, name)
            if os.path.isfile(header) and "_WIN32" in open(header, errors="replace").read():
                return True
    return False
seen = set()
for entry in json.load(open(commands)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] not in folders or rel in seen:
        continue
    seen.add(rel)
    if which != "windows" or windows_only(path):
        print(path)
PY
}

# The mingw compiler's own include folders, for clang-tidy to find the C++
# library the cross build compiles against.
mingw_include_args() {
  local compiler
  compiler=$(python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith(".cpp"):
        print(entry["command"].split()[0])
        break' "$1/compile_commands.json")
  echo | "$compiler" -std=c++20 -E -x c++ - -v 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ /' |
    while read -r dir; do echo "--extra-arg=-isystem$(realpath "$dir")"; done
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run_pass NAME BUILD WHICH [EXTRA ARGS...]: one clang-tidy per file, in parallel.
run_pass() {
  local name=$1 build=$2 which=$3
  shift 3
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: $build/compile_commands.json is missing (configure the build first)"
    return 1
  fi
  local files
  mapfile -t files < <(checked_files "$build" "$which")
  echo "lint: $name: ${#files[@]} files"
  [ "${#files[@]}" -eq 0 ] && return 0
  mkdir -p "$out/$name"
  printf '%s\n' "${files[@]}" |
    xargs -P "$jobs" -I{} sh -c \
      'f=$1; shift; "$@" "$f" >"'"$out/$name"'/$(echo "$f" | tr / _).log" 2>&1' sh {} \
      "$tidy" -p "$build" --quiet "$@"
}

status=0
run_pass native "$native" all || status=1
if [ -n "$win32" ]; then
  mapfile -t extra < <(mingw_include_args "$win32")
  run_pass win32 "$win32" windows "${extra[@]}" || status=1
fi

# A header's finding is reported once, whichever file or target included it.
findings=$(cat "$out"/*/*.log 2>/dev/null | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' |
  sed "s|^$root/||" | sort -u)
count=0
if [ -n "$findings" ]; then
  count=$(printf '%s\n' "$findings" | wc -l)
  printf '%s\n' "$findings"
fi
echo "lint: $count findings"
[ "$status" -ne 0 ] && exit 1
[ "$count" -ne 0 ] && [ "$report" -eq 0 ] && exit 1
exit 0
