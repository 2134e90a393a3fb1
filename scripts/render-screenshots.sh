#!/usr/bin/env bash
# Renders the windows to PNG offscreen: scripts/render-screenshots.sh BUILD_DIR
set -euo pipefail
build=${1:-build-test}
out=resources/screenshots
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/render_windows" "$out"
echo "Rendered $out/main-window.png and $out/about-window.png"
