#!/usr/bin/env bash
# formhost's rooms include one another only downward, and no code under
# tools/ chooses its platform inside a function with an #if on _WIN32.
#
#   room_arrows.sh [ROOT]
#
# Prints every include that points the wrong way and every such #if, and
# exits 1 when there is one.
set -u
shopt -s nullglob
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
cd "$root" || exit 2
formhost=tools/formhost

# The rooms each room may include besides its own.
declare -A allowed=(
  [shared]=""
  [recorder]="shared"
  [command_line]="shared recorder watch"
  [watch]="shared"
  [script]="shared recorder"
)
# Of the recorder and the watch, the other rooms see only these headers.
recorder_public="recorder.h recording_script.h record_command.h recorded_step.h"
watch_public="watch_command.h"

status=0
for dir in "$formhost"/*/; do
  room=$(basename "$dir")
  if [ -z "${allowed[$room]+set}" ]; then
    echo "room_arrows: $formhost/$room is no room this check knows (add its arrows here)"
    status=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -n 's|.*#include "tools/formhost/\([a-z_]*\)/\([a-z0-9_/]*\.h\)".*|\1 \2|p' <<<"$hit")
    read -r to header <<<"$target"
    [ "$to" = "$room" ] && continue
    if [[ " ${allowed[$room]} " != *" $to "* ]]; then
      echo "room_arrows: $file includes $to/$header: $room may not use $to"
      status=1
    elif [ "$to" = recorder ] && [[ " $recorder_public " != *" $header "* ]]; then
      echo "room_arrows: $file includes recorder/$header, which is not one of its public headers"
      status=1
    elif [ "$to" = watch ] && [[ " $watch_public " != *" $header "* ]]; then
      echo "room_arrows: $file includes watch/$header, which is not one of its public headers"
      status=1
    fi
  done < <(grep -n '#include "tools/formhost/[a-z_]*/' "$dir"*.h "$dir"*.cpp 2>/dev/null)
done

# An #if on _WIN32 inside a function body: one that is indented, or one
# whose lines up to its #endif sit between a function's braces. Platform
# code goes in the _posix and _win32 files CMake chooses.
while IFS= read -r hit; do
  echo "room_arrows: $hit: choose the platform by file (_posix.cpp, _win32.cpp), not inside a function"
  status=1
done < <(find tools -name '*.cpp' -print0 | xargs -0 awk '
  FNR == 1 { depth = 0 }
  /^[ \t]*#[ \t]*if.*_WIN32/ && depth > 0 { print FILENAME ":" FNR }
  # Namespaces hold functions; their braces are not a body.
  /^(namespace|}  \/\/ namespace)/ { next }
  !/^[ \t]*#/ {
    line = $0
    gsub(/"([^"\\]|\\.)*"/, "", line)
    gsub(/\047([^\047\\]|\\.)*\047/, "", line)
    sub(/\/\/.*/, "", line)
    opened = gsub(/\{/, "{", line); closed = gsub(/\}/, "}", line)
    depth += opened - closed
  }')
exit "$status"
