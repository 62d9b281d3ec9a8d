#!/bin/sh
# Stamps a 12 megapixel phone-style HEIC (4032 x 3024 as a grid of 48 HEVC tiles of 512 x 512, with EXIF, a
# depth image and a thumbnail) and the same picture as one coded HEVC image with `quillmark stamp`, beside
# libvips stamping the same files (vips composite2 to a HEIC) and one heif-enc encode of the same picture
# (the floor of any stamp that codes the whole picture again), and prints the median wall time, CPU time and
# peak memory of RUNS runs (default 5) of each, Quillmark's ratios, and the stamped files' sizes next to the
# originals'.
#
#   sh bench/compare-heif-grid.sh [BUILD_DIR]     BUILD_DIR defaults to build; needs bin/quillmark,
#                                                 bench/bench_photo_stamp and bench/bench_heif_stamp
#   RUNS=3 QUALITY=50 sh bench/compare-heif-grid.sh build
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-5}
QUALITY=${QUALITY:-50}
CLI=$BUILD/bin/quillmark
PHOTO=$BUILD/bench/bench_photo_stamp
HEIF=$BUILD/bench/bench_heif_stamp
for program in "$CLI" "$PHOTO" "$HEIF"; do
    [ -x "$program" ] || { echo "compare-heif-grid: build $program first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "compare-heif-grid: needs /usr/bin/time (package time)" >&2; exit 2; }
command -v heif-enc >/dev/null || { echo "compare-heif-grid: needs heif-enc (libheif-examples)" >&2; exit 2; }
VIPS=$(command -v vips || true)

. "$(dirname "$0")/bench-home.sh"
. "$(dirname "$0")/bench-measure.sh"

"$PHOTO" generate 4032 3024 "$WORK/photo.jpg" >/dev/null 2>&1
"$PHOTO" overlay 1800 300 "$WORK/overlay.png" >/dev/null 2>&1
"$HEIF" grid "$WORK/photo.jpg" "$WORK/grid.heic" "$QUALITY"
"$HEIF" single "$WORK/photo.jpg" "$WORK/single.heic" "$QUALITY"
# heif-enc's input: the picture as a PNG (no JPEG decode in its time).
vips copy "$WORK/photo.jpg" "$WORK/photo.png" 2>/dev/null || convert "$WORK/photo.jpg" "$WORK/photo.png"

rm -f "$WORK"/result-*
round=0
while [ "$round" -lt "$RUNS" ]; do
    for kind in grid single; do
        measure "$WORK/result-quillmark-$kind" "$CLI" stamp --jobs 1 --out "$WORK/out" "$WORK/$kind.heic"
        cp "$WORK"/out/*.heic "$WORK/stamped-$kind.heic" 2>/dev/null || true
        if [ -n "$VIPS" ]; then
            measure "$WORK/result-libvips-$kind" "$VIPS" composite2 "$WORK/$kind.heic" "$WORK/overlay.png" \
                "$WORK/out/vips.heic[Q=$QUALITY]" over --x 80 --y 2640
        fi
    done
    measure "$WORK/result-heif-enc" heif-enc -q "$QUALITY" "$WORK/photo.png" -o "$WORK/out/enc.heic"
    round=$((round + 1))
done

printf '%-22s %8s %8s %9s\n' "program" "wall s" "cpu s" "peak MB"
for program in quillmark-grid libvips-grid quillmark-single libvips-single heif-enc; do
    set -- $(median "$WORK/result-$program")
    mb=$(megabytes "$3")
    printf '%-22s %8s %8s %9s\n' "$program" "$1" "$2" "$mb"
done
set -- $(median "$WORK/result-heif-enc")
enc_wall=$1
for kind in grid single; do
    set -- $(median "$WORK/result-quillmark-$kind")
    qw=$1 qc=$2 qm=$3
    set -- $(median "$WORK/result-libvips-$kind")
    printf '%s: quillmark / libvips wall %s, cpu %s, memory %s; quillmark / heif-enc wall %s; size %s of the original\n' \
        "$kind" "$(ratio "$qw" "$1")" "$(ratio "$qc" "$2")" "$(ratio "$qm" "$3")" "$(ratio "$qw" "$enc_wall")" \
        "$(ratio "$(stat -c %s "$WORK/stamped-$kind.heic" 2>/dev/null || echo -)" "$(stat -c %s "$WORK/$kind.heic")")"
done
