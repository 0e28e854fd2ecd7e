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
command -v ctest >/dev/null || { echo "run.sh: ctest is not installed" >&2; exit 2; }

# shellcheck source=tests/wine/wine_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
wine_session_start "$build/wine" 91 || exit 1

# The summary line ("N% tests passed, F tests failed out of T") is ctest's.
timeout 900 ctest --test-dir "$build" -L wine --output-on-failure --timeout 120 "$@"
status=$?
exit $status
