# Sourced by the Wine scripts that drive formhost.exe: a folder of their own
# for the logs (removed on the way out, and the working folder), a count of
# failures, and a client that runs formhost.exe in a process of its own.
# Expects `exe` (formhost.exe) to be set.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
cd "$logs" || exit 2
failures=0
fail() {
  echo "FAILED $*"
  failures=$((failures + 1))
}
client() {  # a plain DDEML client in a process of its own
  timeout 30 wine "$exe" "$@" 2>&1 | tr -d '\r'
}
