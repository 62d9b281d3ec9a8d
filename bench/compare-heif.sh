#!/bin/sh
# Stamps a 12 megapixel HEIC (4032 x 3024, a phone's size) with `quillmark stamp` and, beside it, decodes the
# same file with libheif's heif-convert (to a quality-92 JPEG), and prints for each the wall time, the CPU
# time (user + system) and the peak memory, then Quillmark's ratios to heif-convert and the stamped file's size
# next to the original's. Quillmark decodes the HEIC, blends the stamp and encodes a HEIC again (x265, its
# quality searched for so that the size stays near the original's), so heif-convert's decode is the floor
# of what one stamp can cost. Each figure is the best of RUNS runs (default 3).
#
#   sh bench/compare-heif.sh [BUILD_DIR]          BUILD_DIR defaults to build; needs bin/quillmark and
#                                                 bench/bench_photo_stamp (make bench builds both)
#   RUNS=1 QUALITY=60 sh bench/compare-heif.sh build
#
# The photo is generated (photo-like content, EXIF) as a JPEG by bench_photo_stamp and turned into a HEIC of
# heif-enc quality QUALITY (default 50, libheif's own default).
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-3}
QUALITY=${QUALITY:-50}
CLI=$BUILD/bin/quillmark
DRIVER=$BUILD/bench/bench_photo_stamp
[ -x "$CLI" ] || { echo "compare-heif: build quillmark first ($CLI)" >&2; exit 2; }
[ -x "$DRIVER" ] || { echo "compare-heif: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-heif: needs /usr/bin/time (package time)" >&2; exit 2; }
command -v heif-enc >/dev/null && command -v heif-convert >/dev/null ||
    { echo "compare-heif: needs heif-enc and heif-convert (package libheif-examples)" >&2; exit 2; }

. "$(dirname "$0")/bench-home.sh"
. "$(dirname "$0")/bench-measure.sh"

# best "wall cpu peakKB" of RUNS runs of the command; clears $WORK/out before each run.
fastest() {
    best=""
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        rm -rf "$WORK/out" && mkdir "$WORK/out"
        if ! /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" "$@" >"$WORK/log" 2>&1; then
            echo "failed: $*" >&2
            cat "$WORK/log" >&2
            echo "- - -"
            return
        fi
        line=$(awk '{ printf "%.2f %.2f %d", $1, $2 + $3, $4 }' "$WORK/time")
        best=$(printf '%s\n%s\n' "$best" "$line" | awk 'NF == 3' | sort -n -k1,1 | head -n 1)
        i=$((i + 1))
    done
    echo "$best"
}

"$DRIVER" generate 4032 3024 "$WORK/photo.jpg" >/dev/null 2>&1
heif-enc -q "$QUALITY" "$WORK/photo.jpg" -o "$WORK/photo.heic" >/dev/null
input=$WORK/photo.heic

ours=$(fastest "$CLI" stamp --jobs 1 --out "$WORK/out" "$input")
stamped=$(ls "$WORK/out"/*.heic 2>/dev/null | head -n 1)
insize=$(stat -c %s "$input")
outsize=$([ -n "$stamped" ] && stat -c %s "$stamped" || echo -)
decode=$(fastest heif-convert -q 92 "$input" "$WORK/out/decoded.jpg")

printf '%-14s %8s %8s %9s\n' "program" "wall s" "cpu s" "peak MB"
for row in "quillmark-cli:$ours" "heif-convert:$decode"; do
    name=${row%%:*}
    set -- ${row#*:}
    mb=$(megabytes "$3")
    printf '%-14s %8s %8s %9s\n' "$name" "$1" "$2" "$mb"
done
set -- $ours
qw=$1 qc=$2 qm=$3
set -- $decode
printf 'ratio to heif-convert: wall %s, cpu %s, memory %s\n' "$(ratio "$qw" "$1")" "$(ratio "$qc" "$2")" "$(ratio "$qm" "$3")"
printf 'file size: original %s bytes, stamped %s bytes (ratio %s)\n' "$insize" "$outsize" "$(ratio "$outsize" "$insize")"
