#!/usr/bin/env bash
# The lint stage: clang-tidy with the repository's .clang-tidy over the
# library, the DDEML stand-in and the tools, the files checked in parallel.
#
#   tests/lint/run.sh [--report] NATIVE_BUILD [WIN32_BUILD]
#
# NATIVE_BUILD is a configured native build (its compile_commands.json): every
# file of bridge/, ddesub/, ddeml/, tools/ and tests/ is checked as it compiles
# there (tests/.clang-tidy holds the tests' differences). WIN32_BUILD, when
# given, is a configured win32 build: the files whose own text or whose project
# headers hold Windows-only code, and those only that build compiles (the Wine
# tests), are checked for the mingw target, with mingw's C++ headers. Then
# clang-format checks that every *.c, *.cpp and *.h file of the repository is
# formatted (the fuzz corpora and what .clang-format-ignore names left out).
# Prints every finding once and a summary line; exits 1 on any finding unless
# --report is given.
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
# only those that hold Windows-only code, include a project header that does,
# or are not compiled by the native build.
checked_files() {
  python3 - "$1/compile_commands.json" "$root" "$2" "$native/compile_commands.json" <<'PY'
import json, os, re, sys
commands, root, which, native_commands = sys.argv[1:5]
folders = ("bridge", "ddesub", "ddeml", "tools", "tests")
def paths(commands_file):
    for entry in json.load(open(commands_file)):
        yield os.path.normpath(os.path.join(entry["directory"], entry["file"]))
native_files = set(paths(native_commands)) if which == "windows" else set()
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
for path in paths(commands):
    rel = os.path.relpath(path, root)
    if rel.split(os.sep)[0] not in folders or rel in seen:
        continue
    seen.add(rel)
    if which != "windows" or path not in native_files or windows_only(path):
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

# Prints the repository's C and C++ files that clang-format checks: those git
# tracks or would track (where git is missing, every file outside the build
# folders), less the fuzz corpora and the patterns of .clang-format-ignore
# (`*` and `?` do not cross a `/`; a leading `!` takes a pattern back).
formatted_files() {
  {
    git -C "$root" ls-files --cached --others --exclude-standard 2>/dev/null ||
      (cd "$root" && find . -path ./build -prune -o -path ./dist -prune -o -type f -print |
        sed 's|^\./||')
  } | python3 -c '
import os, re, sys
root = sys.argv[1]
def pattern(text):
    parts = []
    for ch in text:
        parts.append("[^/]*" if ch == "*" else "[^/]" if ch == "?" else re.escape(ch))
    return re.compile("".join(parts) + "$")
rules = []
ignore = os.path.join(root, ".clang-format-ignore")
if os.path.isfile(ignore):
    for line in open(ignore):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        negated = line.startswith("!")
        rules.append((negated, pattern(line[1:] if negated else line)))
for rel in sorted(set(sys.stdin.read().splitlines())):
    if not re.search(r"\.(c|cpp|h)$", rel) or rel.startswith("tests/fuzz/corpus/"):
        continue
    ignored = False
    for negated, rule in rules:
        if rule.match(rel):
            ignored = not negated
    if not ignored and os.path.isfile(os.path.join(root, rel)):
        print(os.path.join(root, rel))
' "$root"
}

# format_pass: clang-format --dry-run -Werror over those files, in parallel;
# each place that is not formatted is one finding.
format_pass() {
  local format files
  format=$(command -v clang-format || command -v clang-format-14 || true)
  if [ -z "$format" ]; then
    echo "lint: clang-format is not installed"
    return 1
  fi
  mapfile -t files < <(formatted_files)
  echo "lint: format: ${#files[@]} files"
  [ "${#files[@]}" -eq 0 ] && return 0
  mkdir -p "$out/format"
  printf '%s\n' "${files[@]}" |
    xargs -P "$jobs" -n 16 sh -c \
      '"$0" --dry-run -Werror "$@" >"'"$out/format"'/$$.log" 2>&1; exit 0' "$format"
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run_pass NAME BUILD WHICH [EXTRA ARGS...]: one clang-tidy per file, in parallel.
# The GCC-only warning and optimisation options of some tests are nothing to
# clang.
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
      "$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
      --extra-arg=-Wno-ignored-optimization-argument "$@"
}

status=0
run_pass native "$native" all || status=1
if [ -n "$win32" ]; then
  mapfile -t extra < <(mingw_include_args "$win32")
  run_pass win32 "$win32" windows "${extra[@]}" || status=1
fi
format_pass || status=1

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
