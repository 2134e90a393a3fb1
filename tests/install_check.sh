#!/usr/bin/env bash
# Installs a build into a scratch folder, as a package would, and checks it:
#   install_check.sh BUILD_DIR APP_ID VERSION files     what lands where, and
#       the program's version stamp surviving --strip
#   install_check.sh BUILD_DIR APP_ID VERSION metadata  the launcher and the
#       AppStream metadata pass their validators (skipped without them)
set -euo pipefail
build=$1 id=$2 version=$3 mode=$4

if [ "$mode" = metadata ]; then
  for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      echo "SKIP: ${tool%%:*} is not installed (apt-get install ${tool##*:}; scripts/install-deps.sh test does)"
      exit 77
    fi
  done
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
usr=$root/usr

if [ "$mode" = metadata ]; then
  desktop-file-validate "$usr/share/applications/$id.desktop"
  # The whole tree: the metadata, and the launcher and icon it names.
  appstreamcli validate-tree --no-net --pedantic "$usr"
  exit 0
fi

fail() { echo "FAIL: $*"; exit 1; }
expected="bin/quillet
share/applications/$id.desktop
share/doc/quillet/changelog.gz
share/doc/quillet/copyright
share/icons/hicolor/256x256/apps/quillet.png
share/icons/hicolor/scalable/apps/quillet.svg
share/man/man1/quillet.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

[ -x "$usr/bin/quillet" ] || fail "bin/quillet is not executable"
exec_line=$(grep '^Exec=' "$usr/share/applications/$id.desktop")
[ "$exec_line" = "Exec=quillet" ] || fail "the launcher runs '$exec_line', not the installed quillet"
file -b "$usr/share/icons/hicolor/256x256/apps/quillet.png" | grep -q '256 x 256' ||
  fail "the PNG icon is not 256 px"

# The stamp is an ELF note (owner Quillet): four 16-bit numbers, low byte first.
IFS=. read -r -a parts <<<"$version"
bytes=""
for n in "${parts[@]}"; do bytes+=$(printf '%02x %02x ' $((n & 255)) $((n >> 8))); done
notes=$(readelf -n "$usr/bin/quillet")
grep -A2 'Quillet' <<<"$notes" | grep -q "description data: ${bytes% }" ||
  fail "the installed program lost its version stamp $version:"$'\n'"$notes"
readelf -S "$usr/bin/quillet" | grep -q '\.symtab' && fail "the installed program is not stripped"
echo "installed tree as expected"
