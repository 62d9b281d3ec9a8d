#!/bin/sh
# The main job: stamps the bundled sample photos with a demo installation's settings into a demo photo
# library under the build folder, and prints where they went.
set -eu
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO="$BUILD/demo"
mkdir -p "$DEMO"
export QUILLMARK_HOME="$(cd "$DEMO" && pwd)"
LIBRARY="$QUILLMARK_HOME/Pictures"
QUILLMARK="$BUILD/bin/quillmark"

# A fresh demo installation gets a credit name, so the stamp does not carry the placeholder; a demo store
# that already exists keeps whatever was set in it.
if [ ! -e "$QUILLMARK_HOME/settings.sqlite3" ]; then
    "$QUILLMARK" settings set setShotByName "Demo Photographer"
fi

echo "Demo installation: $QUILLMARK_HOME"
COUNT=$(ls -1 "$ROOT"/resources/samples/*.jpg | wc -l)
"$QUILLMARK" stamp --library "$LIBRARY" "$ROOT"/resources/samples/*.jpg
echo "This run's photos (the album keeps earlier runs too):"
ls -1 "$LIBRARY/Quillmark" | sort -V | tail -n "$COUNT" | sed "s|^|  $LIBRARY/Quillmark/|"
