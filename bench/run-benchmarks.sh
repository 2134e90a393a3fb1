#!/usr/bin/env bash
# Runs every benchmark of a build tree: bench/run-benchmarks.sh BUILD_DIR
# bench_run measures one run with the window shown, which needs a display:
# it uses $DISPLAY when set, else a virtual one through xvfb-run (Debian
# package xvfb). Without either, that case is skipped.
set -euo pipefail
build=${1:?build directory}

echo "== bench_merge"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_merge"

echo "== bench_run"
if [ -n "${DISPLAY:-}" ]; then
    QT_QPA_PLATFORM=xcb "$build/bench/bench_run"
elif command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$build/bench/bench_run"
else
    echo "(no display and no xvfb-run: apt-get install xvfb to measure the shown window)"
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_run"
fi

echo "== bench_throttle"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_throttle"

echo "== bench_memory"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_memory"
