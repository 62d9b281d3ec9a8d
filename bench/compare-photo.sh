#!/bin/sh
# Stamps 12, 24 and 48 megapixel JPEGs with Quillmark's photo stamper, ImageMagick and libvips side by side
# and prints, for each, the wall time, the CPU time (user + system) and the peak memory, then Quillmark's
# ratios to the two others. Each figure is the best of RUNS runs (default 3), so a busy machine skews it less.
# "quillmark" is bench_photo_stamp (the same overlay as the peers get); "quillmark-cli", when the build has
# bin/quillmark, is the whole `quillmark stamp` command rendering the default stamp from fresh settings.
#
#   sh bench/compare-photo.sh [BUILD_DIR]          BUILD_DIR defaults to build
#   RUNS=5 SIZES="24" OPTIMISED=1 sh bench/compare-photo.sh build
#
# The photos are generated (photo-like content, quality 92, 4:2:0, EXIF; standard Huffman tables as cameras
# write them, or per-image tables with OPTIMISED=1); the overlay is a translucent two-line stamp 45 % of the
# photo's width, 2 % from the bottom-left corner. Every program writes a quality-92 JPEG (Quillmark keeps the
# photo's own tables outside the stamp). ImageMagick runs under the system's policy.xml resource limits.
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-3}
SIZES=${SIZES:-"12 24 48"}
DRIVER=$BUILD/bench/bench_photo_stamp
CLI=$BUILD/bin/quillmark
[ -x "$DRIVER" ] || { echo "compare-photo: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-photo: needs /usr/bin/time (package time)" >&2; exit 2; }
CONVERT=$(command -v convert-im6.q16 || command -v convert || true)
VIPS=$(command -v vips || true)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -x "$CLI" ]; then
    # A settings store of its own, with a credit name so that the run guards let the stamp through.
    export QUILLMARK_HOME="$WORK/home"
    mkdir -p "$QUILLMARK_HOME"
    "$CLI" settings set setShotByName "A. Photographer" >/dev/null 2>&1
fi

# best "wall cpu peakKB" of RUNS runs of the command; clears $WORK/out before each run.
measure() {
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

printf '%-5s %-14s %8s %8s %9s\n' "MP" "program" "wall s" "cpu s" "peak MB"
for mp in $SIZES; do
    case $mp in
    12) w=4000 h=3000 ;;
    24) w=6000 h=4000 ;;
    48) w=8000 h=6000 ;;
    *) echo "compare-photo: unknown size $mp" >&2; exit 2 ;;
    esac
    input=$WORK/photo$mp.jpg
    overlay=$WORK/overlay$mp.png
    "$DRIVER" generate "$w" "$h" "$input" ${OPTIMISED:+--optimised} >/dev/null 2>&1
    ow=$((w * 45 / 100))
    oh=$((ow / 6))
    x=$((w * 2 / 100))
    y=$((h - oh - h * 2 / 100))
    "$DRIVER" overlay "$ow" "$oh" "$overlay" >/dev/null 2>&1

    ours=$(measure "$DRIVER" stamp "$input" "$overlay" "$x" "$y" "$WORK/out")
    im="- - -"
    [ -n "$CONVERT" ] && im=$(measure "$CONVERT" "$input" "$overlay" -geometry "+$x+$y" -composite -quality 92 "$WORK/out/im.jpg")
    cli="- - -"
    [ -x "$CLI" ] && cli=$(measure "$CLI" stamp --jobs 1 --out "$WORK/out" "$input")
    vips="- - -"
    [ -n "$VIPS" ] && vips=$(measure "$VIPS" composite2 "$input" "$overlay" "$WORK/out/vips.jpg[Q=92]" over --x "$x" --y "$y")

    for row in "quillmark:$ours" "quillmark-cli:$cli" "imagemagick:$im" "libvips:$vips"; do
        name=${row%%:*}
        set -- ${row#*:}
        mb=$(awk -v k="$3" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }')
        printf '%-5s %-14s %8s %8s %9s\n' "$mp" "$name" "$1" "$2" "$mb"
    done
    set -- $ours
    qw=$1 qc=$2 qm=$3
    set -- $im
    printf '%-5s ratio to ImageMagick: wall %s, cpu %s, memory %s\n' "$mp" "$(ratio "$qw" "$1")" "$(ratio "$qc" "$2")" "$(ratio "$qm" "$3")"
    set -- $vips
    printf '%-5s ratio to libvips:     wall %s, cpu %s, memory %s\n' "$mp" "$(ratio "$qw" "$1")" "$(ratio "$qc" "$2")" "$(ratio "$qm" "$3")"
    if [ -x "$CLI" ]; then
        set -- $im
        imw=$1 imc=$2 imm=$3
        set -- $cli
        printf '%-5s quillmark-cli to ImageMagick: wall %s, cpu %s, memory %s\n' "$mp" "$(ratio "$1" "$imw")" "$(ratio "$2" "$imc")" "$(ratio "$3" "$imm")"
    fi
done
