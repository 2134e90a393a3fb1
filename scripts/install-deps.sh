#!/usr/bin/env bash
# Installs, through apt, only the Debian packages that are not there yet, for
# one purpose:
#   install-deps.sh [run]      building and running the program (make run)
#   install-deps.sh test       that, and what the tests need (make test)
#   install-deps.sh screenshots  the test build and a virtual X server
#   install-deps.sh bench      the benchmarks' build and a virtual X server
#   install-deps.sh package    building the Debian package (make package)
#   install-deps.sh icon       the icon's renderer (make icon)
#   install-deps.sh fuzz       the fuzz build (make fuzz)
set -euo pipefail

build=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-base-dev-tools
  libcurl4-openssl-dev
)
# What the program loads while it runs: its faces (Tahoma from wine's fonts,
# Liberation, DejaVu for Arabic and IPA Gothic for Japanese keywords), its
# toolbar icons and the SVG plugins for its pictures and icons.
run=(
  fonts-liberation fonts-dejavu-core fonts-wine fonts-ipafont-gothic
  breeze-icon-theme libqt6svg6
)
# The tests' HTTPS stand-ins (cpp-httplib over OpenSSL).
test_build=(libcpp-httplib-dev libssl-dev)
# A virtual X server for the screen checks and the screenshots.
display=(xvfb xauth)
# A test reads a saved .csv back with Python's csv module; others check the
# time stamps under a locale with a decimal comma, and the launcher and the
# AppStream metadata through their validators.
test_tools=(python3 locales desktop-file-utils appstream)
# dpkg-buildflags and dpkg-shlibdeps, and file, which CPack runs on the
# program to find its libraries.
package=(dpkg-dev file)
icon=(librsvg2-bin)
# clang, its libFuzzer runtime (libclang-rt) and llvm-symbolizer for
# readable crash reports.
fuzz=(clang-14 libclang-rt-14-dev llvm-14)

purpose=${1:-run}
case $purpose in
run) packages=("${build[@]}" "${run[@]}") ;;
test) packages=("${build[@]}" "${run[@]}" "${test_build[@]}" "${display[@]}" "${test_tools[@]}") ;;
screenshots | bench) packages=("${build[@]}" "${run[@]}" "${test_build[@]}" "${display[@]}") ;;
package) packages=("${build[@]}" "${package[@]}") ;;
icon) packages=("${icon[@]}") ;;
fuzz) packages=("${build[@]}" "${run[@]}" "${fuzz[@]}") ;;
*)
  echo "usage: $0 [run|test|screenshots|bench|package|icon|fuzz]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale with a decimal comma that the tests run under, generated only
# when the system lacks it.
comma_locale=de_DE.UTF-8
if [ "$purpose" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale $comma_locale"
  if grep -q "^# *$comma_locale UTF-8" /etc/locale.gen; then
    "${sudo[@]}" sed -i "s/^# *\($comma_locale UTF-8\)/\1/" /etc/locale.gen
  elif ! grep -q "^$comma_locale UTF-8" /etc/locale.gen; then
    echo "$comma_locale UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen >/dev/null
fi
