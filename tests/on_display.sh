#!/usr/bin/env bash
# Runs one test program on a virtual X display of its own, large enough for
# the windows at twice their size, so that windows of tests running side by
# side never overlap: on_display.sh PROGRAM [ARGS]
# Without xvfb-run the test is skipped (ctest shows the reason), never
# passed.
set -euo pipefail
if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
  echo "SKIP: needs a virtual X display: apt-get install xvfb xauth (scripts/install-deps.sh test does)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 2560x2048x24" env QT_QPA_PLATFORM=xcb "$@"
