#!/bin/sh
# Stamps a 10-second 1080p30 clip with audio side by side with ffmpeg's overlay filter at the same x264
# preset and CRF, with a plain re-encode (no overlay) as the floor, and prints wall time, CPU time, peak
# memory and the ratios. Two stampers run: the video stamper alone with ffmpeg's overlay PNG at ffmpeg's
# place (bench_video_stamp, the same work as ffmpeg), and `quillmark stamp` with the stamp from its
# settings (the whole command: settings, stamp layout and rendering, Qt).
#
#   sh bench/compare-video.sh [BUILD_DIR] [PRESET] [CRF] [RUNS]
#
# Each tool runs RUNS times (default 3), alternating; the best wall time, the best CPU time (user + system,
# less disturbed by other work on a shared machine) and the largest peak memory of each are reported.
# Needs ffmpeg, bc and GNU time (/usr/bin/time).
set -eu

BUILD=${1:-build}
PRESET=${2:-veryfast}
CRF=${3:-20}
RUNS=${4:-3}
STAMPER="$BUILD/bench/bench_video_stamp"
QUILLMARK="$BUILD/bin/quillmark"

. "$(dirname "$0")/bench-measure.sh"
skip_without ffmpeg bc /usr/bin/time "$STAMPER" "$QUILLMARK"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The clip: testsrc2 at 1080p30 for 10 s with a 440 Hz tone, H.264 + AAC as a phone records it.
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
    -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart \
    "$WORK/in.mp4"
# The overlay: a 600 × 160 stamp with soft transparency, placed 40 px from the bottom-left corner.
ffmpeg -v error -f lavfi -i "color=c=white@0.8:size=600x160,format=rgba,geq=r='255*X/W':g='128':b='255-255*X/W':a='200*(1-Y/H/2)'" \
    -frames:v 1 "$WORK/overlay.png"
X=40
Y=$((1080 - 160 - 40))
# A settings store of its own for `quillmark stamp`, with a credit name so the stamp can be drawn.
export QUILLMARK_HOME="$WORK/home"
"$QUILLMARK" settings set setShotByName "Jane Doe" >/dev/null

run=1
while [ "$run" -le "$RUNS" ]; do
    measure_best stamper "$STAMPER" stamp "$WORK/in.mp4" "$WORK/overlay.png" "$X" "$Y" "$WORK" out "$PRESET" "$CRF"
    measure_best command "$QUILLMARK" stamp --out "$WORK/out-command" --preset "$PRESET" --crf "$CRF" "$WORK/in.mp4"
    measure_best overlay ffmpeg -nostdin -v error -i "$WORK/in.mp4" -i "$WORK/overlay.png" \
        -filter_complex "overlay=$X:$Y" -c:v libx264 -preset "$PRESET" -crf "$CRF" -c:a copy \
        -movflags +faststart "$WORK/out.mp4"
    measure_best reencode ffmpeg -nostdin -v error -i "$WORK/in.mp4" -c:v libx264 -preset "$PRESET" -crf "$CRF" \
        -c:a copy -movflags +faststart "$WORK/out.mp4"
    run=$((run + 1))
done

row() { # label, name
    printf '  %-32s %7.2f s %7.2f s %6.0f MB\n' "$1" "$(eval echo "\$wall_$2")" "$(eval echo "\$cpu_$2")" \
        "$(echo "$(eval echo "\$peak_$2") / 1024" | bc -l)"
}
ratio_row() { # label, numerator, denominator
    printf '  %-32s %7.2f×  %7.2f×\n' "$1" "$(echo "$(eval echo "\$wall_$2") / $(eval echo "\$wall_$3")" | bc -l)" \
        "$(echo "$(eval echo "\$cpu_$2") / $(eval echo "\$cpu_$3")" | bc -l)"
}
echo "10 s 1080p30 H.264 + AAC, libx264 preset $PRESET, CRF $CRF, best of $RUNS:"
echo "                                      wall       CPU      peak"
row "video stamper, same overlay" stamper
row "quillmark stamp (whole command)" command
row "ffmpeg overlay" overlay
row "ffmpeg plain re-encode (floor)" reencode
echo "                                      wall       CPU"
ratio_row "stamper / ffmpeg overlay" stamper overlay
ratio_row "stamper / plain re-encode" stamper reencode
ratio_row "quillmark stamp / ffmpeg overlay" command overlay
printf '  %-32s %7.2f×\n' "stamper peak / ffmpeg overlay" "$(echo "$peak_stamper / $peak_overlay" | bc -l)"
printf '  %-32s %7.2f×\n' "command peak / ffmpeg overlay" "$(echo "$peak_command / $peak_overlay" | bc -l)"
