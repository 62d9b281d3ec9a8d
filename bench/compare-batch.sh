#!/bin/sh
# Whole shoots: `quillmark stamp` over a folder tree in one process, against the same files stamped one
# process at a time in a shell loop, the GNU parallel form of the README (one quillmark per batch of files),
# and libvips in GNU parallel (one `vips composite2` per file, one job per core). For each set and program it
# prints the wall time, files per second, CPU time (user + system) and peak memory (the largest single
# process), then quillmark's ratios to the others. A last part stamps 200 small photos into an album that
# already holds 20,000 files and into an empty one: the time a save costs must not grow with the album.
#
#   DATA=/path/to/bench-data sh bench/compare-batch.sh [BUILD_DIR]      BUILD_DIR defaults to build
#   SETS="small" RUNS=3 DATA=... sh bench/compare-batch.sh build
#
# DATA (default ~/.cache/quillmark-bench) keeps the generated photos between runs, since 200 24-megapixel
# photos take a while to make and 1.7 GB of disk: small/ holds 2,000 640 × 480 photos, large/ 200 6000 × 4000
# ones (fine detail, quality 92, EXIF), each in four day folders. libvips gets a translucent overlay 45 % of
# the photo's width and writes quality-92 JPEGs.
set -eu

BUILD=${1:-build}
RUNS=${RUNS:-1}
SETS=${SETS:-"small large album"}
DATA=${DATA:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmark-bench}
DRIVER=$BUILD/bench/bench_photo_stamp
CLI=$(cd "$(dirname "$BUILD/bin/quillmark")" && pwd)/quillmark
JOBS=$(nproc)
[ -x "$DRIVER" ] || { echo "compare-batch: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
[ -x "$CLI" ] || { echo "compare-batch: build quillmark first ($CLI)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-batch: needs /usr/bin/time (package time)" >&2; exit 2; }
PARALLEL=$(command -v parallel || true)
VIPS=$(command -v vips || true)

. "$(dirname "$0")/bench-home.sh"
. "$(dirname "$0")/bench-measure.sh"
# Each timed run starts with the previous run's writes on disk.
MEASURE_SYNC=1

# DATA/NAME: COUNT copies of one generated W × H photo in four day folders (made once).
photo_set() {
    name=$1 w=$2 h=$3 count=$4
    dir=$DATA/$name
    [ -f "$dir/.complete" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    "$DRIVER" generate "$w" "$h" "$dir/.source.jpg" --detailed >/dev/null 2>&1
    i=0
    while [ "$i" -lt "$count" ]; do
        day=$((i % 4 + 1))
        mkdir -p "$dir/day$day"
        cp "$dir/.source.jpg" "$dir/day$day/IMG_$(printf %05d "$i").jpg"
        i=$((i + 1))
    done
    touch "$dir/.complete"
}

# Prints the row of program $3 over $2 files of set $1 and keeps its median wall time and peak memory.
report() {
    row_set=$1 row_files=$2 row_program=$3
    set -- $(median "$WORK/result-$row_program")
    rate=$(awk -v n="$row_files" -v w="$1" 'BEGIN { if (w == "-" || w == 0) print "-"; else printf "%.1f", n / w }')
    mb=$(megabytes "$3")
    printf '%-7s %-22s %6s %8s %8s %8s %8s\n' "$row_set" "$row_program" "$row_files" "$1" "$rate" "$2" "$mb"
    eval "wall_$(echo "$row_program" | tr -- '-' '_')=$1 peak_$(echo "$row_program" | tr -- '-' '_')=$3"
}

printf '%s\n' "median of $RUNS run(s), $JOBS cores, programs in turn within each round"
printf '%-7s %-22s %6s %8s %8s %8s %8s\n' set program files "wall s" "files/s" "cpu s" "peak MB"
for set_name in $SETS; do
    case $set_name in
    small) photo_set small 640 480 2000 ;;
    large) photo_set large 6000 4000 200 ;;
    album) photo_set small 640 480 2000 ;;
    *) echo "compare-batch: unknown set $set_name" >&2; exit 2 ;;
    esac
    rm -f "$WORK"/result-*
    if [ "$set_name" = album ]; then
        # 200 photos into an empty album, then into one that holds 20,000 files already.
        mkdir -p "$WORK/few"
        find "$DATA/small/day1" -type f | sort | head -n 200 | xargs cp -t "$WORK/few"
        files=$(ls "$WORK/few" | wc -l)
        round=0
        while [ "$round" -lt "$RUNS" ]; do
            rm -rf "$WORK/library" && mkdir -p "$WORK/library/Quillmark"
            measure "$WORK/result-empty-album" "$CLI" stamp --library "$WORK/library" "$WORK/few"
            rm -rf "$WORK/library" && mkdir -p "$WORK/library/Quillmark"
            (cd "$WORK/library/Quillmark" && seq -f 'Quillmark_20200101_000000_%g.jpg' 1 20000 | xargs touch)
            measure "$WORK/result-album-of-20000" "$CLI" stamp --library "$WORK/library" "$WORK/few"
            round=$((round + 1))
        done
        report album "$files" empty-album
        report album "$files" album-of-20000
        per=$(awk -v a="$wall_album_of_20000" -v b="$wall_empty_album" -v n="$files" \
            'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f", (a - b) * 1000 / n }')
        printf '%-7s a save in the album of 20,000 files costs %s ms more\n' album "$per"
        continue
    fi
    dir=$DATA/$set_name
    files=$(find "$dir" -name '.*' ! -name . -prune -o -type f -print | wc -l)
    w=$(case $set_name in small) echo 640 ;; large) echo 6000 ;; esac)
    h=$(case $set_name in small) echo 480 ;; large) echo 4000 ;; esac)
    ow=$((w * 45 / 100))
    oh=$((ow / 6))
    x=$((w * 2 / 100))
    y=$((h - oh - h * 2 / 100))
    "$DRIVER" overlay "$ow" "$oh" "$WORK/overlay.png" >/dev/null 2>&1
    round=0
    while [ "$round" -lt "$RUNS" ]; do
        measure "$WORK/result-quillmark" "$CLI" stamp --out "$WORK/out" "$dir"
        measure "$WORK/result-quillmark-day1" "$CLI" stamp --out "$WORK/out" "$dir/day1"
        measure "$WORK/result-quillmark-loop" sh -c \
            'for f in "$1"/*/*.jpg; do "$2" stamp --jobs 1 --out "$3" "$f" >/dev/null || exit 1; done' \
            sh "$dir" "$CLI" "$WORK/out"
        if [ -n "$PARALLEL" ]; then
            measure "$WORK/result-quillmark-parallel" sh -c \
                'cd "$1" && find . -name ".*" ! -name . -prune -o -type f -print0 |
                     parallel --will-cite -0 -j "$4" --xargs "$2" stamp --jobs 1 --out "$3" --skip-existing' \
                sh "$dir" "$CLI" "$WORK/out" "$JOBS"
        fi
        if [ -n "$PARALLEL" ] && [ -n "$VIPS" ]; then
            measure "$WORK/result-libvips-parallel" sh -c \
                'cd "$1" && find . -name ".*" ! -name . -prune -o -type f -print |
                     parallel --will-cite -j "$4" "$2" composite2 {} "$3" "$5/{#}.jpg[Q=92]" over --x "$6" --y "$7"' \
                sh "$dir" "$VIPS" "$WORK/overlay.png" "$JOBS" "$WORK/out" "$x" "$y"
        fi
        round=$((round + 1))
    done
    report "$set_name" "$files" quillmark
    report "$set_name" "$(find "$dir/day1" -type f | wc -l)" quillmark-day1
    report "$set_name" "$files" quillmark-loop
    report "$set_name" "$files" quillmark-parallel
    report "$set_name" "$files" libvips-parallel
    printf '%-7s quillmark / shell loop: wall %s; / GNU parallel form: wall %s; / libvips in parallel: wall %s, memory %s\n' \
        "$set_name" "$(ratio "$wall_quillmark" "$wall_quillmark_loop")" \
        "$(ratio "$wall_quillmark" "$wall_quillmark_parallel")" \
        "$(ratio "$wall_quillmark" "$wall_libvips_parallel")" "$(ratio "$peak_quillmark" "$peak_libvips_parallel")"
    printf '%-7s peak memory of one folder (a quarter of the files) / all: %s\n' "$set_name" \
        "$(ratio "$peak_quillmark_day1" "$peak_quillmark")"
done
