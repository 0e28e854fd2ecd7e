# A private Wine session for the scripts that run Windows programs here:
# sourced, then `wine_session_start PREFIX FIRST_DISPLAY`.
#
# It exports a fresh 32-bit prefix at PREFIX (WINEDEBUG=-all, no installer
# dialogs, no crash debugger), starts Xvfb on the first free display from
# FIRST_DISPLAY on (Wine's DDE needs windows, so an X display even though
# nothing is shown), boots the prefix, and installs an EXIT trap that stops
# the prefix's wineserver and the Xvfb. Every wait is bounded. Returns
# non-zero, with a message, when the session cannot be had.

wine_session_xvfb_pid=""

wine_session_stop() {
  # The wineserver of our prefix only; then our Xvfb, by its pid.
  if [ -d "${WINEPREFIX:-}" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1
    timeout 20 wineserver -w >/dev/null 2>&1
  fi
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null
    wait "$wine_session_xvfb_pid" 2>/dev/null
  fi
}

# A display whose lock file and socket are both free; Xvfb itself refuses a
# display taken meanwhile, in which case the next one is tried.
wine_session_start_xvfb() {
  local first=$1 n _
  for n in $(seq "$first" $((first + 49))); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 800x600x24 >/dev/null 2>&1 &
    wine_session_xvfb_pid=$!
    for _ in $(seq 1 100); do # up to 10 s for the socket
      if [ -S "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$wine_session_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wine_session_xvfb_pid" 2>/dev/null
    wait "$wine_session_xvfb_pid" 2>/dev/null
    wine_session_xvfb_pid=""
  done
  return 1
}

wine_session_start() {
  local prefix=$1 first_display=$2 tool
  for tool in wine wineboot wineserver Xvfb; do
    command -v "$tool" >/dev/null || { echo "wine session: $tool is not installed" >&2; return 2; }
  done
  export WINEPREFIX="$prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No installer dialogs in wineboot, and no debugger waiting on a crashed
  # program: a crash ends it at once as a failure.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  trap wine_session_stop EXIT
  trap 'exit 130' INT TERM

  if ! wine_session_start_xvfb "$first_display"; then
    echo "wine session: could not start Xvfb on a free display" >&2
    return 1
  fi
  echo "wine session: Xvfb on $DISPLAY, prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  if ! timeout 180 wineboot -i >/dev/null 2>&1; then
    echo "wine session: wineboot did not finish within 180 s" >&2
    return 1
  fi
  timeout 60 wineserver -w >/dev/null 2>&1 # let the prefix settle
}
