#!/bin/sh
# Start-up cost of the command line: the median wall and CPU time and the peak memory of `quillmark stamp`
# of a 640 x 480 JPEG (the whole process: loading, settings, stamp layout, stamping, saving) and of
# `quillmark --version`. Times come from perf stat (task-clock and duration_time of each run), peak memory
# from /usr/bin/time (maximum resident set size). The machine should be idle; compare builds in the same
# minute.
#
#   sh bench/start-up.sh [BUILD_DIR] [RUNS]     BUILD_DIR defaults to build, RUNS to 30; needs bin/quillmark
#                                               and bench/bench_photo_stamp (make bench builds both)
set -eu

BUILD=${1:-build}
RUNS=${2:-30}
CLI=$BUILD/bin/quillmark
DRIVER=$BUILD/bench/bench_photo_stamp
[ -x "$CLI" ] || { echo "start-up: build quillmark first ($CLI)" >&2; exit 2; }
[ -x "$DRIVER" ] || { echo "start-up: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
command -v perf >/dev/null || { echo "start-up: needs perf (package linux-perf)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "start-up: needs /usr/bin/time (package time)" >&2; exit 2; }

. "$(dirname "$0")/bench-home.sh"
"$DRIVER" generate 640 480 "$WORK/small.jpg" >/dev/null 2>&1

# The median of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs the command RUNS times (each after a fresh output folder) and prints "wall-ms cpu-ms peak-MB".
measure() {
    : >"$WORK/wall"
    : >"$WORK/cpu"
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        rm -rf "$WORK/out"
        perf stat -x, -e task-clock,duration_time -o "$WORK/stat" "$@" >/dev/null 2>"$WORK/log" || {
            echo "start-up: $* failed:" >&2
            cat "$WORK/log" >&2
            exit 1
        }
        awk -F, '$3 == "task-clock" { print $1 >> "'"$WORK/cpu"'" }
                 $3 == "duration_time" { print $1 / 1e6 >> "'"$WORK/wall"'" }' "$WORK/stat"
        i=$((i + 1))
    done
    : >"$WORK/peak"
    i=0
    while [ "$i" -lt 5 ]; do
        rm -rf "$WORK/out"
        /usr/bin/time -f %M -o "$WORK/time" "$@" >/dev/null 2>&1
        cat "$WORK/time" >>"$WORK/peak"
        i=$((i + 1))
    done
    printf '%s %s %s\n' "$(median <"$WORK/wall")" "$(median <"$WORK/cpu")" \
        "$(median <"$WORK/peak" | awk '{ printf "%.1f", $1 / 1024 }')"
}

printf '%-38s %9s %9s %9s\n' "run (median of $RUNS)" "wall ms" "CPU ms" "peak MB"
for row in "stamp of a 640 x 480 JPEG:stamp" "--version:version"; do
    if [ "${row#*:}" = stamp ]; then
        set -- $(measure "$CLI" stamp --jobs 1 --out "$WORK/out" "$WORK/small.jpg")
    else
        set -- $(measure "$CLI" --version)
    fi
    printf '%-38s %9.1f %9.1f %9s\n' "${row%%:*}" "$1" "$2" "$3"
done
