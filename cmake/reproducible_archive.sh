#!/usr/bin/env bash
# Rewrites an archive that CPack made so that the same files always give the
# same bytes: entries sorted by name, every time the given one (the last
# commit's), owner and group 0 without names, modes 755 for folders and
# programs and 644 for the rest, no extra zip fields, gzip without a name or
# time of its own. CPack 3.25 sets none of these.
#
#   cmake/reproducible_archive.sh ARCHIVE SOURCE_DATE_EPOCH
set -u
archive=${1:?usage: $0 ARCHIVE SOURCE_DATE_EPOCH}
epoch=${2:?usage: $0 ARCHIVE SOURCE_DATE_EPOCH}
archive=$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")
work=$(mktemp -d "${TMPDIR:-/tmp}/ruzid-archive.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
case "$archive" in
  *.tar.gz) tar -xzf "$archive" -C "$work" || exit 1 ;;
  *.zip) unzip -q "$archive" -d "$work" || exit 1 ;;
  *) echo "reproducible_archive: not a .tar.gz or .zip: $archive" >&2; exit 2 ;;
esac
cd "$work" || exit 1
find . -type d -exec chmod 755 {} +
find . -type f -perm /111 -exec chmod 755 {} +
find . -type f ! -perm /111 -exec chmod 644 {} +
find . -exec touch -h -d "@$epoch" {} +
rm -f "$archive"
case "$archive" in
  *.tar.gz)
    find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort |
      tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu \
        -cf - -T - | gzip -9 -n >"$archive" || exit 1
    ;;
  *.zip)
    # -X: no extra fields (owners, extended times); DOS times are local, so UTC.
    find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort |
      TZ=UTC zip -q -X -9 -y "$archive" -@ || exit 1
    ;;
esac
