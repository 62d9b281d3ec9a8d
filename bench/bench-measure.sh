# Sourced by the comparison scripts that time commands with GNU time (/usr/bin/time); the timing functions
# work in the folder $WORK, which the script makes before the first run. Two ways to keep the figures of
# repeated runs:
#   measure FILE COMMAND...       appends one run's "wall cpu peakKB" to FILE ("- - -" when it failed), for
#                                 median to summarise; clears $WORK/out before the run, and with MEASURE_SYNC
#                                 set flushes the disks' pending writes first
#   measure_best NAME COMMAND...  keeps the best wall time, the best CPU time and the largest peak memory over
#                                 the runs in wall_NAME, cpu_NAME and peak_NAME; removes $WORK/out* before the
#                                 run and ends the script when the command fails
# CPU time is user + system.

# Ends the script, successfully, with a note when one of the programs named cannot be run.
skip_without() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            script=${0##*/}
            echo "${script%.sh}: $tool not found; skipped" >&2
            exit 0
        fi
    done
}

measure() {
    log=$1
    shift
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    [ -z "${MEASURE_SYNC:-}" ] || sync
    if /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$@" >"$WORK/log" 2>&1; then
        awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$WORK/time" >>"$log"
    else
        echo "failed: $*" >&2
        tail -n 5 "$WORK/log" >&2
        echo "- - -" >>"$log"
    fi
}

# The median of each column of the file $1: "wall cpu peakKB", or "- - -" without a successful run.
median() {
    [ -s "$1" ] || { echo "- - -"; return; }
    for column in 1 2 3; do
        awk -v c="$column" '$1 != "-" { print $c }' "$1" | sort -n |
            awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    done | paste -sd' '
}

measure_best() {
    name=$1
    shift
    rm -rf "$WORK"/out*
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/log" || {
        script=${0##*/}
        echo "${script%.sh}: $name failed:" >&2
        cat "$WORK/log" >&2
        exit 1
    }
    read -r seconds user system kilobytes <"$WORK/time"
    cpu=$(echo "$user + $system" | bc)
    wall=$(eval echo "\${wall_$name:-}")
    if [ -z "$wall" ] || [ "$(echo "$seconds < $wall" | bc)" = 1 ]; then
        eval "wall_$name=$seconds"
    fi
    best=$(eval echo "\${cpu_$name:-}")
    if [ -z "$best" ] || [ "$(echo "$cpu < $best" | bc)" = 1 ]; then
        eval "cpu_$name=$cpu"
    fi
    peak=$(eval echo "\${peak_$name:-0}")
    if [ "$kilobytes" -gt "$peak" ]; then
        eval "peak_$name=$kilobytes"
    fi
}

# $1 / $2 to two decimals, or "-" when either is missing or $2 is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

# Kilobytes $1 as whole megabytes, or "-" when missing.
megabytes() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }
