#!/usr/bin/env bash
# Holds platform/'s rooms to their rules by their includes:
#   check_rooms.sh PLATFORM_DIR QT_INCLUDE_ROOT
# Each room may include the headers of the rooms listed for it and of the Qt
# modules listed for it, and nothing of the floors above platform/. Linking
# alone does not hold this: Qt's include root holds every module, so
# <QtWidgets/QWidget> compiles in any room. Prints each include that breaks
# a rule and fails when there is one.
set -euo pipefail
platform=${1:?platform folder}
qt=${2:?Qt include root}

declare -A rooms=(
  [base]="base"
  [files]="base files"
  [net]="base net"
  [text]="base files text"
  [widgets]="base text widgets"
)
declare -A modules=(
  [base]="QtCore"
  [files]="QtCore"
  [net]="QtCore"
  [text]="QtCore QtGui"
  [widgets]="QtCore QtGui QtWidgets"
)

# The Qt modules whose folders hold header, when it is one of Qt's.
qt_modules_of() {
  local header=$1
  case $header in
    Qt*/*) echo "${header%%/*}"; return ;;
  esac
  local dir
  for dir in "$qt"/Qt*/; do
    [ -f "$dir$header" ] && basename "$dir"
  done
  return 0
}

contains() { [[ " $1 " == *" $2 "* ]]; }

broken=0
complain() {
  echo "$1: includes <$2>: $3"
  broken=1
}

[ -d "$qt/QtCore" ] || { echo "no Qt headers under $qt"; exit 2; }
found=0
while IFS= read -r -d '' file; do
  found=1
  room=${file#"$platform"/}
  room=${room%%/*}
  if [ -z "${rooms[$room]+set}" ]; then
    echo "$file: lies in no room (${!rooms[*]})"
    broken=1
    continue
  fi
  while IFS= read -r header; do
    case $header in
      platform/*/*)
        other=${header#platform/}
        other=${other%%/*}
        contains "${rooms[$room]}" "$other" ||
          complain "$file" "$header" "the $room room may use only: ${rooms[$room]}"
        ;;
      platform/*) complain "$file" "$header" "a platform header lies in a room" ;;
      app/* | mainwindow/* | dialogs/* | common/* | tests/* | ui_*)
        complain "$file" "$header" "platform/ uses nothing above it" ;;
      *)
        owners=$(qt_modules_of "$header")
        [ -n "$owners" ] || continue
        allowed=0
        for module in $owners; do
          contains "${modules[$room]}" "$module" && allowed=1
        done
        [ $allowed = 1 ] ||
          complain "$file" "$header" "$(echo $owners) is not for the $room room (${modules[$room]})"
        ;;
    esac
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/p' "$file")
done < <(find "$platform" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ $found = 1 ] || { echo "no sources under $platform"; exit 2; }
exit $broken
