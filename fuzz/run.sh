#!/usr/bin/env bash
# Runs one fuzz target built by `make fuzz`:
#   fuzz/run.sh TARGET [SECONDS [more libFuzzer flags...]]
# New inputs go to $FUZZ_BUILD_DIR/corpus/TARGET (default build-fuzz; the
# seeds in fuzz/corpus/TARGET are read, never written); a crashing input to
# $FUZZ_BUILD_DIR/artifacts/TARGET/.
# Runs at the lowest priority, so that others' work on the machine goes first.
set -euo pipefail

target=${1:?usage: fuzz/run.sh fuzz_reply|fuzz_decoder|fuzz_ini|fuzz_merge [seconds] [build dir]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
build=${FUZZ_BUILD_DIR:-build-fuzz}
here=$(cd "$(dirname "$0")" && pwd)

case $target in
fuzz_reply) max_len=65536 dict=reply.dict ;;
fuzz_decoder) max_len=4096 dict=decoder.dict ;;
fuzz_ini) max_len=4096 dict=ini.dict ;;
fuzz_merge) max_len=4096 dict=merge.dict ;;
*) echo "unknown target $target" >&2; exit 2 ;;
esac

mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}
exec nice -n 19 "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -dict="$here/$dict" -artifact_prefix="$build/artifacts/$target/" \
    -print_final_stats=1 "$@" "$build/corpus/$target" "$here/corpus/$target"
