#!/usr/bin/env bash
# "./run demo SCRIPT" finds SCRIPT from the folder the user is in, not from
# the repository's root: run from an empty folder, a path that exists only
# under the root is not found, and the message names the caller's folder.
#
#   run_demo_path.sh REPOSITORY_ROOT
set -u
root=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 2
out=$(bash "$root/run" demo examples/demo.fh 2>&1)
status=$?
if [ "$status" -ne 2 ] || [ "$out" != "run: there is no script $folder/examples/demo.fh" ]; then
  echo "FAILED: exit $status, output: $out"
  exit 1
fi
out=$(bash "$root/run" demo ../"$(basename "$folder")"/nosuch.fh 2>&1)
if [ "$out" != "run: there is no script $folder/../$(basename "$folder")/nosuch.fh" ]; then
  echo "FAILED: a relative path with .. : $out"
  exit 1
fi
echo "ok"
