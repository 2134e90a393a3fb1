#!/usr/bin/env bash
# Renders the windows to PNG as an X server shows them, on a virtual X
# server (Debian package xvfb): scripts/render-screenshots.sh BUILD_DIR
set -euo pipefail
build=${1:-build-test}
out=resources/screenshots
mkdir -p "$out"
if ! command -v xvfb-run >/dev/null; then
  echo "render-screenshots: needs xvfb-run (apt-get install xvfb xauth; scripts/install-deps.sh screenshots does)" >&2
  exit 1
fi
# The test build carries LeakSanitizer, which would count D-Bus's buffer.
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" "$build/render_windows" "$out"
echo "Rendered $out/main-window.png, main-window-running.png, about-window.png and update-notice.png"
