# Sourced by the benchmark scripts once $CLI names the quillmark program: a work folder $WORK (removed on
# exit) holding a settings store of its own, QUILLMARK_HOME, with a credit name so that the run guards let
# the stamp through; Qt on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QUILLMARK_HOME="$WORK/home"
mkdir -p "$QUILLMARK_HOME"
"$CLI" settings set setShotByName "A. Photographer" >/dev/null 2>&1
