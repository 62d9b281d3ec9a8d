#!/bin/sh
# Peak memory (maximum resident set size from /usr/bin/time -v) of `quillmark stamp` on pictures of extreme
# shapes next to an ordinary one: a 200000 x 4 PNG, a 60000 x 60 JPEG and a 24 megapixel (6000 x 4000) JPEG,
# each stamped with the default stamp (on a translucent background) from fresh settings. The stamp is painted only where it lands on the
# picture, so the extreme shapes stay within twice the ordinary photo's peak; the last lines say whether
# they do.
#
#   sh bench/peak-memory.sh [BUILD_DIR]          BUILD_DIR defaults to build; needs bin/quillmark and
#                                                bench/bench_photo_stamp (make bench builds both)
set -eu

BUILD=${1:-build}
CLI=$BUILD/bin/quillmark
DRIVER=$BUILD/bench/bench_photo_stamp
[ -x "$CLI" ] || { echo "peak-memory: build quillmark first ($CLI)" >&2; exit 2; }
[ -x "$DRIVER" ] || { echo "peak-memory: build bench_photo_stamp first ($DRIVER)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "peak-memory: needs /usr/bin/time (package time)" >&2; exit 2; }

. "$(dirname "$0")/bench-home.sh"
# A background colour, so that the stamp's edge rows that land on the 4-pixel-high picture draw something
# (a stamp that would draw nothing is refused as too small to carry it).
"$CLI" settings set getBGColorMode true >/dev/null
"$CLI" settings set setBGColor "#20408080" >/dev/null

# A PNG of W x H grey-gradient pixels, written with the standard library alone.
python3 - "$WORK/wide.png" 200000 4 <<'PY'
import struct, sys, zlib
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes((x * 7 + y * 31) & 0xFF for x in range(width * 3)) for y in range(height))
with open(path, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
"$DRIVER" generate 60000 60 "$WORK/long.jpg" >/dev/null 2>&1
"$DRIVER" generate 6000 4000 "$WORK/ordinary.jpg" >/dev/null 2>&1

# peak KB of one `quillmark stamp` of the file; the stamped file must be saved.
peak() {
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    if ! /usr/bin/time -v -o "$WORK/time" "$CLI" stamp --out "$WORK/out" "$1" >"$WORK/log" 2>&1; then
        echo "peak-memory: stamping $1 failed:" >&2
        cat "$WORK/log" >&2
        exit 1
    fi
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$WORK/time"
}

wide=$(peak "$WORK/wide.png")
long=$(peak "$WORK/long.jpg")
ordinary=$(peak "$WORK/ordinary.jpg")
printf '%-26s %10s\n' "picture" "peak MB"
for row in "200000 x 4 PNG:$wide" "60000 x 60 JPEG:$long" "6000 x 4000 JPEG (24 MP):$ordinary"; do
    printf '%-26s %10s\n' "${row%%:*}" "$(awk -v k="${row#*:}" 'BEGIN { printf "%.1f", k / 1024 }')"
done
for row in "200000 x 4 PNG:$wide" "60000 x 60 JPEG:$long"; do
    awk -v name="${row%%:*}" -v k="${row#*:}" -v base="$ordinary" 'BEGIN {
        printf "%s / 24 MP JPEG: %.2f (%s)\n", name, k / base, k <= 2 * base ? "within 2x" : "MORE than 2x" }'
done
