#!/usr/bin/env bash
# Runs every benchmark of a build tree: bench/run-benchmarks.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
export QT_QPA_PLATFORM=offscreen
for b in bench_merge bench_run bench_memory; do
    echo "== $b"
    "$build/bench/$b"
done
