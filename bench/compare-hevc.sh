#!/bin/sh
# Stamps a 10-bit HLG HEVC clip (1080p30, Main 10, BT.2020, mastering display and content light level, AAC)
# side by side with ffmpeg running x265 with the same settings (the preset, and the CRF and x265 parameters the
# stamper chooses for this source, which the stamper's benchmark driver prints) and the same overlay blended
# in 10 bits, and prints wall time, CPU time, peak memory, the ratios, and each output's video bitrate over
# the source's.
#
#   sh bench/compare-hevc.sh [BUILD_DIR] [PRESET] [SECONDS] [RUNS]
#
# Each tool runs RUNS times (default 3), alternating; the best wall time, the best CPU time and the largest
# peak memory of each are reported. The source has a little temporal noise, as a phone's sensor gives, at
# 3.8 Mbit/s. Needs ffmpeg, ffprobe, bc and GNU time (/usr/bin/time).
set -eu

BUILD=${1:-build}
PRESET=${2:-veryfast}
SECONDS_LONG=${3:-5}
RUNS=${4:-3}
STAMPER="$BUILD/bench/bench_video_stamp"

. "$(dirname "$0")/bench-measure.sh"
skip_without ffmpeg ffprobe bc /usr/bin/time "$STAMPER"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$SECONDS_LONG,noise=alls=6:allf=t" \
    -f lavfi -i "sine=frequency=440:duration=$SECONDS_LONG" \
    -pix_fmt yuv420p10le -c:v libx265 -preset fast -b:v 3800k \
    -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc \
    -x265-params "log-level=error:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400" \
    -tag:v hvc1 -c:a aac -b:a 128k -movflags +faststart "$WORK/in.mp4"
ffmpeg -v error -f lavfi -i "color=c=white@0.8:size=600x160,format=rgba,geq=r='255*X/W':g='128':b='255-255*X/W':a='200*(1-Y/H/2)'" \
    -frames:v 1 "$WORK/overlay.png"
X=40
Y=$((1080 - 160 - 40))

# What the stamper hands x265 for this source: encoder, pixel format, CRF, x265 parameters.
read -r ENCODER FORMAT CRF PARAMS <<EOF
$("$STAMPER" encoding "$WORK/in.mp4")
EOF

# The best figures of a run, and the video bitrate of the file it wrote.
measure_with_rate() { # name, command...
    measure_best "$@"
    out=$(ls "$WORK"/out*.mp4 | head -n 1)
    eval "rate_$1=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$out")"
}

run=1
while [ "$run" -le "$RUNS" ]; do
    measure_with_rate stamper "$STAMPER" stamp "$WORK/in.mp4" "$WORK/overlay.png" "$X" "$Y" "$WORK" out "$PRESET"
    measure_with_rate ffmpeg ffmpeg -nostdin -v error -i "$WORK/in.mp4" -i "$WORK/overlay.png" \
        -filter_complex "overlay=$X:$Y:format=yuv420p10" -pix_fmt "$FORMAT" -c:v "$ENCODER" \
        -preset "$PRESET" -crf "$CRF" -x265-params "$PARAMS" -tag:v hvc1 -c:a copy -movflags +faststart \
        "$WORK/out.mp4"
    run=$((run + 1))
done

source_rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$WORK/in.mp4")
row() { # label, name
    printf '  %-28s %7.2f s %7.2f s %6.0f MB %7.2f×\n' "$1" "$(eval echo "\$wall_$2")" "$(eval echo "\$cpu_$2")" \
        "$(echo "$(eval echo "\$peak_$2") / 1024" | bc -l)" "$(echo "$(eval echo "\$rate_$2") / $source_rate" | bc -l)"
}
echo "$SECONDS_LONG s 1080p30 HEVC Main 10 HLG at $((source_rate / 1000)) kbit/s, $ENCODER $FORMAT preset $PRESET CRF $CRF, best of $RUNS:"
echo "  x265 parameters: $PARAMS"
echo "                                   wall       CPU      peak  bitrate/source"
row "video stamper" stamper
row "ffmpeg overlay + x265" ffmpeg
printf '  %-28s %7.2f×  %7.2f×\n' "stamper / ffmpeg" \
    "$(echo "$wall_stamper / $wall_ffmpeg" | bc -l)" "$(echo "$cpu_stamper / $cpu_ffmpeg" | bc -l)"
