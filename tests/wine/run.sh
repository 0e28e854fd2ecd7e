#!/usr/bin/env bash
# Runs the Windows tests of a win32 build folder under Wine.
#
#   tests/wine/run.sh BUILD_DIR [CTEST_ARGS...]
#
# Builds nothing. Starts its own Xvfb on a free display (Wine's DDE needs
# windows, so an X display even though nothing is shown), makes a fresh
# 32-bit prefix in BUILD_DIR/wine, runs the tests labelled "wine" with ctest,
# and stops the wineserver and the Xvfb it started on every way out. Every
# wait is bounded. The exit status is ctest's: non-zero when a test failed.
set -u

if [ $# -lt 1 ] || [ ! -f "$1/CTestTestfile.cmake" ]; then
  echo "usage: $0 WIN32_BUILD_DIR [CTEST_ARGS...] (a configured and built win32 folder)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
for tool in wine wineboot wineserver Xvfb ctest; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 2; }
done

export WINEPREFIX="$build/wine"
export WINEARCH=win32
export WINEDEBUG=-all
# No installer dialogs in wineboot, and no debugger waiting on a crashed test:
# a crash ends the test at once as a failure.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

xvfb_pid=""
cleanup() {
  # The wineserver of our prefix only; then our Xvfb, by its pid.
  if [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1
    timeout 20 wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display whose lock file and socket are both free; Xvfb itself refuses a
# display taken meanwhile, in which case the next one is tried.
start_xvfb() {
  local n
  for n in $(seq 91 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 800x600x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    local tries
    for tries in $(seq 1 100); do  # up to 10 s for the socket
      if [ -S "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}

if ! start_xvfb; then
  echo "run.sh: could not start Xvfb on a free display" >&2
  exit 1
fi
echo "run.sh: Xvfb on $DISPLAY, prefix $WINEPREFIX"

rm -rf "$WINEPREFIX"
if ! timeout 180 wineboot -i >/dev/null 2>&1; then
  echo "run.sh: wineboot did not finish within 180 s" >&2
  exit 1
fi
timeout 60 wineserver -w >/dev/null 2>&1  # let the prefix settle

# The summary line ("N% tests passed, F tests failed out of T") is ctest's.
timeout 900 ctest --test-dir "$build" -L wine --output-on-failure --timeout 120 "$@"
status=$?
exit $status
