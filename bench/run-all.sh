#!/bin/sh
# Runs every benchmark program and comparison script.
set -eu
BUILD=${1:-build}
for program in "$BUILD"/bench/bench_*; do
    [ -x "$program" ] && "$program"
done
sh bench/app-startup.sh "$BUILD" || true
for script in bench/compare-*.sh; do
    [ -f "$script" ] && sh "$script" "$BUILD"
done
exit 0
