#!/usr/bin/env bash
# The native package as a user sees it. Installs BUILD_DIR into a fresh
# temporary prefix, then, by WAY:
#   find_package  configures this folder's project with CMAKE_PREFIX_PATH set
#                 to the prefix, builds consumer.c and runs it
#   pkg-config    compiles consumer.c with `pkg-config --cflags --libs ruzid`
#                 from the prefix and runs it
#   readme        runs the pkg-config lines of README.md as written, with
#                 /where the prefix and myhost.c a copy of consumer.c
#   formhost      runs the installed bin/formhost on the installed demo script
# Each program must take its libraries from the prefix, not the build tree.
#
#   tests/consumer/run.sh WAY BUILD_DIR [C_COMPILER [CMAKE_GENERATOR]]
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 find_package|pkg-config|formhost BUILD_DIR [C_COMPILER [GENERATOR]]" >&2
  exit 2
fi
way=$1
build=$(cd "$2" && pwd) || exit 2
cc=${3:-cc}
generator=${4:-Ninja}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/ruzid-consumer.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "consumer ($way): $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# The program must load libruzid.so and libddeml.so from the prefix.
check_libraries_from_prefix() {
  local program=$1 lib found
  for lib in libruzid.so.1 libddeml.so.1; do
    found=$(ldd "$program" | awk -v l="$lib" '$1 == l { print $3 }')
    case "$found" in
      "$prefix"/*) ;;
      *) fail "$program loads $lib from '${found:-nowhere}', not from the prefix" ;;
    esac
  done
}

case "$way" in
  find_package)
    cmake -S "$here" -B "$work/build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
      { cat "$work/configure.log" >&2; fail "configuring the consumer project failed"; }
    grep -- "-- ruzid " "$work/configure.log"
    cmake --build "$work/build" >"$work/build.log" 2>&1 ||
      { cat "$work/build.log" >&2; fail "building the consumer failed"; }
    program=$work/build/consumer
    ;;
  pkg-config)
    command -v pkg-config >/dev/null || fail "pkg-config is not installed"
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
    flags=$(pkg-config --cflags --libs ruzid) || fail "pkg-config does not know ruzid"
    libdir=$(pkg-config --variable=libdir ruzid)
    echo "pkg-config --cflags --libs ruzid: $flags"
    program=$work/consumer
    # shellcheck disable=SC2086 # the flags are words
    "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" -o "$program" $flags \
      -Wl,-rpath,"$libdir" || fail "compiling with the pkg-config flags failed"
    ;;
  readme)
    # The block after "With pkg-config", between its ``` lines.
    lines=$(awk '/^With pkg-config/ { found = 1 } found && /^```/ { if (inside) exit; inside = 1; next }
      inside { print }' "$here/../../README.md")
    [ -n "$lines" ] || fail "README.md has no pkg-config block"
    echo "$lines"
    cp "$here/consumer.c" "$work/myhost.c"
    (cd "$work" && bash -e -c "${lines//\/where/$prefix}") || fail "the README's pkg-config lines failed"
    program=$work/myhost
    ;;
  formhost)
    program=$prefix/bin/formhost
    [ -x "$program" ] || fail "no bin/formhost in the prefix"
    check_libraries_from_prefix "$program"
    "$program" "$prefix/share/doc/ruzid/examples/demo.fh" >"$work/demo.log" 2>&1 ||
      { tail -n 30 "$work/demo.log" >&2; fail "the installed formhost failed the installed demo"; }
    tail -n 1 "$work/demo.log"
    exit 0
    ;;
  *)
    fail "unknown way (find_package, pkg-config or formhost)"
    ;;
esac

check_libraries_from_prefix "$program"
"$program" || fail "the consumer program failed"
