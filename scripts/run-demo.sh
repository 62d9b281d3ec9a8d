#!/bin/sh
# The main job: brings a fresh demo installation to its first-launch state and prints its settings.
set -eu
BUILD=${1:-build}
DEMO="$BUILD/demo"
mkdir -p "$DEMO"
export QUILLMARK_HOME="$(cd "$DEMO" && pwd)"
echo "Demo installation: $QUILLMARK_HOME"
"$BUILD/bin/quillmark" settings list
