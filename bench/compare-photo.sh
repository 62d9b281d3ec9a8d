#!/bin/sh
# Stamps generated photos with Quillmark, libvips and ImageMagick side by side, with djpeg decoding the same
# photo to nowhere as the decode floor, and prints for each program the median wall time, CPU time (user +
# system) and peak memory of RUNS runs (default 5), then Quillmark's ratios to the others. Each round runs
# every program once, in turn, so that a busy machine weighs on all of them alike.
#
#   sh bench/compare-photo.sh [BUILD_DIR]          BUILD_DIR defaults to build
#   RUNS=9 PHOTOS="24-detailed 48-detailed" sh bench/compare-photo.sh build
#
# "quillmark" is the whole `quillmark stamp` command (the default stamp from fresh settings, rendered at the
# photo's size); "quillmark-lib" is bench_photo_stamp stamping the overlay the peers get. The photos are
# generated at quality 92, 4:2:0, with EXIF and the standard Huffman tables cameras write: PHOTOS picks from
# 24-detailed (6000 × 4000, fine detail), 24-smooth, 48-detailed (8000 × 6000), 48-restarts (the same with a
# restart marker after every MCU row, as many cameras write: the stamp's time then follows its rows, not the
# picture's), 24-progressive (detailed, progressive) and 24-optimised (detailed, with the optimised Huffman
# tables editors write). The overlay is a translucent two-line stamp 45 % of
# the photo's width, 2 % from the bottom-left corner. libvips and ImageMagick write quality-92 JPEGs; ImageMagick runs under the system's
# policy.xml resource limits.
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-5}
PHOTOS=${PHOTOS:-"24-detailed 24-smooth 48-detailed 48-restarts 24-progressive 24-optimised"}
DRIVER=$BUILD/bench/bench_photo_stamp
CLI=$BUILD/bin/quillmark
[ -x "$DRIVER" ] || { echo "compare-photo: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
[ -x "$CLI" ] || { echo "compare-photo: build quillmark first ($CLI)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-photo: needs /usr/bin/time (package time)" >&2; exit 2; }
CONVERT=$(command -v convert-im6.q16 || true)
VIPS=$(command -v vips || true)
DJPEG=$(command -v djpeg || true)

. "$(dirname "$0")/bench-home.sh"
. "$(dirname "$0")/bench-measure.sh"

echo "median of $RUNS runs, programs run in turn within each round"
printf '%-15s %-14s %8s %8s %9s\n' "photo" "program" "wall s" "cpu s" "peak MB"
for photo in $PHOTOS; do
    case $photo in
    24-detailed) w=6000 h=4000 kind="--detailed" ;;
    24-smooth) w=6000 h=4000 kind="" ;;
    48-detailed) w=8000 h=6000 kind="--detailed" ;;
    48-restarts) w=8000 h=6000 kind="--detailed --restarts" ;;
    24-progressive) w=6000 h=4000 kind="--detailed --progressive" ;;
    24-optimised) w=6000 h=4000 kind="--detailed --optimised" ;;
    *) echo "compare-photo: unknown photo $photo" >&2; exit 2 ;;
    esac
    input=$WORK/$photo.jpg
    overlay=$WORK/overlay-$photo.png
    "$DRIVER" generate "$w" "$h" "$input" $kind >/dev/null 2>&1
    ow=$((w * 45 / 100))
    oh=$((ow / 6))
    x=$((w * 2 / 100))
    y=$((h - oh - h * 2 / 100))
    "$DRIVER" overlay "$ow" "$oh" "$overlay" >/dev/null 2>&1
    rm -f "$WORK"/result-*

    round=0
    while [ "$round" -lt "$RUNS" ]; do
        measure "$WORK/result-quillmark" "$CLI" stamp --jobs 1 --out "$WORK/out" "$input"
        measure "$WORK/result-quillmark-lib" "$DRIVER" stamp "$input" "$overlay" "$x" "$y" "$WORK/out"
        if [ -n "$VIPS" ]; then
            measure "$WORK/result-libvips" "$VIPS" composite2 "$input" "$overlay" "$WORK/out/vips.jpg[Q=92]" \
                over --x "$x" --y "$y"
        fi
        if [ -n "$CONVERT" ]; then
            measure "$WORK/result-imagemagick" "$CONVERT" "$input" "$overlay" -geometry "+$x+$y" -composite \
                -quality 92 "$WORK/out/im.jpg"
        fi
        if [ -n "$DJPEG" ]; then
            measure "$WORK/result-djpeg" "$DJPEG" -outfile /dev/null "$input"
        fi
        round=$((round + 1))
    done

    size=$(awk -v b="$(wc -c <"$input")" 'BEGIN { printf "%.1f MB", b / 1048576 }')
    for program in quillmark quillmark-lib libvips imagemagick djpeg; do
        set -- $(median "$WORK/result-$program")
        mb=$(megabytes "$3")
        printf '%-15s %-14s %8s %8s %9s\n' "$photo" "$program" "$1" "$2" "$mb"
        eval "wall_$(echo "$program" | tr - _)=$1 cpu_$(echo "$program" | tr - _)=$2 peak_$(echo "$program" | tr - _)=$3"
    done
    printf '%-15s (%s) quillmark / libvips: wall %s, cpu %s, memory %s\n' "$photo" "$size" \
        "$(ratio "$wall_quillmark" "$wall_libvips")" "$(ratio "$cpu_quillmark" "$cpu_libvips")" \
        "$(ratio "$peak_quillmark" "$peak_libvips")"
    printf '%-15s quillmark / ImageMagick: wall %s, cpu %s, memory %s\n' "$photo" \
        "$(ratio "$wall_quillmark" "$wall_imagemagick")" "$(ratio "$cpu_quillmark" "$cpu_imagemagick")" \
        "$(ratio "$peak_quillmark" "$peak_imagemagick")"
    printf '%-15s quillmark / djpeg (decode floor): wall %s, cpu %s, memory %s\n' "$photo" \
        "$(ratio "$wall_quillmark" "$wall_djpeg")" "$(ratio "$cpu_quillmark" "$cpu_djpeg")" \
        "$(ratio "$peak_quillmark" "$peak_djpeg")"
done
