#!/usr/bin/env bash
# Installs, through apt, only the Debian packages that are not there yet:
# those of the build and the tests, or with the argument fuzz those of the
# fuzz build.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libcurl4-openssl-dev
  libcpp-httplib-dev libssl-dev
  fonts-liberation fonts-dejavu-core fonts-wine
  # Japanese letters for the keywords of the Japanese storefront (DejaVu
  # has the Arabic ones).
  fonts-ipafont-gothic
  breeze-icon-theme libqt6svg6
  # The launcher and metadata checks, and the Debian package (make package).
  desktop-file-utils appstream dpkg-dev file
  # A virtual X server for the screen checks and the screenshots, and the
  # icon's renderer (make icon).
  xvfb xauth librsvg2-bin
  # The tests read a saved .csv back with Python's csv module, and check the
  # time stamps under a locale with a decimal comma.
  python3 locales
)
# Only `make fuzz` needs clang, its libFuzzer runtime (libclang-rt) and
# llvm-symbolizer for readable crash reports: ./install-deps.sh fuzz
fuzz_packages=(clang-14 libclang-rt-14-dev llvm-14)
if [ "${1:-}" = fuzz ]; then packages=("${fuzz_packages[@]}"); fi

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
if [ "${1:-}" != fuzz ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale $comma_locale"
  if grep -q "^# *$comma_locale UTF-8" /etc/locale.gen; then
    "${sudo[@]}" sed -i "s/^# *\($comma_locale UTF-8\)/\1/" /etc/locale.gen
  elif ! grep -q "^$comma_locale UTF-8" /etc/locale.gen; then
    echo "$comma_locale UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen >/dev/null
fi
