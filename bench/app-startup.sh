#!/bin/sh
# Time from starting quillmark-app to the first frame of its home screen, with the launch screen's fixed
# one-second wait subtracted (the 300 ms slide that follows is not counted). Runs offscreen on a fresh home.
# Usage: bench/app-startup.sh [BUILD_DIR] [RUNS]
set -eu
build="${1:-build}"
runs="${2:-7}"
app="$build/bin/quillmark-app"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
QUILLMARK_HOME="$home" "$build/bin/quillmark" settings set setShotByName "Jane Doe" >/dev/null
results=""
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%3N)
    shown=$(QUILLMARK_HOME="$home" QUILLMARK_STARTUP_REPORT=1 QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        "$app" 2>/dev/null | sed -n 's/^home shown at //p')
    [ -n "$shown" ] || { echo "app-startup: the app did not report the home screen" >&2; exit 1; }
    results="$results $((shown - start - 1000))"
    i=$((i + 1))
done
sorted=$(echo $results | tr ' ' '\n' | sort -n)
median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
echo "app start to home screen, splash wait subtracted (ms, $runs runs): median $median, min $(echo "$sorted" | head -1), max $(echo "$sorted" | tail -1)"
