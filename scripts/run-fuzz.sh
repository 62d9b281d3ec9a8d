#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time each and prints, per target, the
# executions done and the crashes found. The targets start from the corpus kept in tests/fuzz/corpus (seeds
# and the reproducers of mended faults) plus what earlier runs found; a crash leaves its input in
# <build>/fuzz-crashes/<target>/. Exit status 1 when any target crashed.
#
#   sh scripts/run-fuzz.sh BUILD_DIR [SECONDS]      SECONDS per target, default 60
set -eu

BUILD=$1
SECONDS_EACH=${2:-60}
CORPUS=tests/fuzz/corpus
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Leaks in the system libraries (fontconfig, Qt's plugin loader) are not this program's.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
printf '%-24s %12s %10s %8s\n' "target" "executions" "exec/s" "crashes"
for program in "$BUILD"/fuzz/*_fuzzer; do
    [ -x "$program" ] || continue
    target=$(basename "$program" _fuzzer)
    found="$BUILD/fuzz-corpus/$target"
    crashes="$BUILD/fuzz-crashes/$target"
    mkdir -p "$found" "$crashes"
    log="$BUILD/fuzz-$target.log"
    # One process, -rss_limit_mb bounds any input's memory, -timeout a slow input; inputs up to 64 KB.
    "$program" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=20 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$found" "$CORPUS/$target" >"$log" 2>&1 || true
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log" | tail -n 1)
    rate=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$log" | tail -n 1)
    count=$(find "$crashes" -type f | wc -l)
    printf '%-24s %12s %10s %8s\n' "$target" "${runs:--}" "${rate:--}" "$count"
    if [ "$count" -gt 0 ]; then
        status=1
        find "$crashes" -type f | sed 's/^/    crash input: /'
    fi
done
exit $status
