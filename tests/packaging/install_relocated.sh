#!/bin/sh
# install_relocated.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary prefix, moves that prefix
# elsewhere, and runs the installed programs from the new place with no way to the source or build tree: the
# installed tree holds no links, no text file naming either tree, and a sample picture swapped in the moved
# tree (and then the whole resource folder taken away) shows which resources the programs really read.
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "install_relocated: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/stage" >/dev/null
mv "$work/stage" "$work/moved"
prefix=$work/moved

for file in bin/quillmark bin/quillmark-app share/quillmark/config.json share/quillmark/fonts.json \
    share/quillmark/style/app.qss share/quillmark/samples/preview.jpg share/quillmark/logos/Logo8.svg \
    share/quillmark/icons/ic_back.svg share/applications/org.quillmark.app.desktop \
    share/metainfo/org.quillmark.app.metainfo.xml share/icons/hicolor/scalable/apps/quillmark.svg \
    share/man/man1/quillmark.1.gz share/man/man1/quillmark-app.1.gz \
    share/bash-completion/completions/quillmark share/bash-completion/completions/quillmark-app; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/quillmark.png"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "no $size x $size app icon: $(file "$png")"
done

# Self-contained: no links, no text naming the source tree, the build tree or the fetched fonts' folder;
# every font the installed table names relatively is there.
links=$(find "$prefix" -type l)
[ -z "$links" ] || fail "links in the installed tree: $links"
if grep -rlI -e "$source" -e "$build" -e /usr/local/share/quillmark "$prefix/share"; then
    fail "the installed files above name the source tree, the build tree or /usr/local"
fi
bundled=$(grep -o '"file": "fonts/[^"]*"' "$prefix/share/quillmark/fonts.json" | sed 's/"file": "//; s/"$//')
[ -n "$bundled" ] || fail "the installed fonts table names no bundled font"
for font in $bundled; do
    [ -s "$prefix/share/quillmark/$font" ] || fail "bundled font $font is missing"
    # Its licence, named after the npm package the font comes from ("amita-latin-400-normal.woff": amita).
    package=$(basename "$font" | sed 's/-latin-.*//')
    [ -s "$prefix/share/doc/quillmark/fonts/$package.txt" ] || fail "bundled font $font has no licence"
done

desktop-file-validate "$prefix/share/applications/org.quillmark.app.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/org.quillmark.app.metainfo.xml" >"$work/as.log" ||
    fail "AppStream metainfo invalid: $(cat "$work/as.log")"
zcat "$prefix/share/man/man1/quillmark.1.gz" | grep -q '^\.SH COMMANDS' || fail "quillmark(1) lacks COMMANDS"
zcat "$prefix/share/man/man1/quillmark.1.gz" | grep -qF 'quillmark stamp [\-\-library DIR]' ||
    fail "quillmark(1) lacks the stamp options"
zcat "$prefix/share/man/man1/quillmark-app.1.gz" | grep -q '\\-\\-push' || fail "quillmark-app(1) lacks --push"
zcat "$prefix/share/man/man1/quillmark-app.1.gz" | grep -q "^quillmark-app \\\\- " || fail "quillmark-app(1) is not named quillmark-app"

# The programs run from the moved prefix, in a folder of their own, with a fresh home and no variable that
# points at resources.
mkdir -p "$work/home" "$work/run"
run() {
    (cd "$work/run" && env -u QUILLMARK_RESOURCES -u QUILLMARK_CONFIG -u QUILLMARK_LIBRARY \
        QUILLMARK_HOME="$work/home" QUILLMARK_MODEL_IDENTIFIER=Pixel8 QT_QPA_PLATFORM=offscreen "$@")
}
cli=$prefix/bin/quillmark
app=$prefix/bin/quillmark-app

run "$cli" settings set setShotByName "Jane Doe" || fail "settings set failed"
# A font the installed tree bundles, so the stamp reads it from the moved prefix.
run "$cli" settings set setFontname Yellowtail || fail "settings set failed"
cp "$source/resources/samples/sunset.jpg" "$work/in.jpg"
run "$cli" stamp --out "$work/out" "$work/in.jpg" >"$work/stamp.log" 2>&1 || fail "stamp failed: $(cat "$work/stamp.log")"
file "$work/out/in.jpg" | grep -q "JPEG image data" || fail "stamp wrote no JPEG"
if grep -i -e font -e "not found" -e cannot "$work/stamp.log"; then
    fail "stamp could not read a resource"
fi

# The preview draws over the moved tree's own sample picture: swap it for one of a size no sample has.
convert -size 320x200 xc:'#336699' "$prefix/share/quillmark/samples/preview.jpg"
run "$cli" preview -o "$work/preview.png" >"$work/preview.log" 2>&1 || fail "preview failed: $(cat "$work/preview.log")"
file "$work/preview.png" | grep -q "PNG image data, 320 x 200," ||
    fail "the preview did not use the moved tree's sample: $(file "$work/preview.png")"

version=$(run "$app" --version) || fail "quillmark-app --version failed"
[ "$version" = "Quillmark $(run "$cli" --version | cut -d' ' -f2)" ] || fail "quillmark-app --version printed '$version'"
shown=$(run env QUILLMARK_STARTUP_REPORT=1 timeout 120 "$app" 2>"$work/app.err") || fail "the app failed: $(cat "$work/app.err")"
echo "$shown" | grep -q "^home shown at " || fail "the app did not reach its home screen: $shown"

# The completion offers the schema's keys, the commands, their options and the values of --kind.
complete_line() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillmark; echo "${COMPREPLY[*]}"' \
        complete "$prefix/share/bash-completion/completions/quillmark" "$@"
}
[ "$(complete_line quillmark settings get setShot)" = "$(run "$cli" settings keys | grep '^setShot' | tr '\n' ' ' | sed 's/ $//')" ] ||
    fail "keys completion: $(complete_line quillmark settings get setShot)"
[ "$(complete_line quillmark s)" = "settings stamp" ] || fail "command completion: $(complete_line quillmark s)"
[ "$(complete_line quillmark settings '')" = "list get set reset keys" ] ||
    fail "verb completion: $(complete_line quillmark settings '')"
[ "$(complete_line quillmark stamp --)" = "--codec --crf --files-from --help --jobs --json --library --null --out --preset --shard --skip-existing" ] ||
    fail "option completion: $(complete_line quillmark stamp --)"
[ "$(complete_line quillmark settings set setFontname X --kind co)" = "color colors" ] ||
    fail "--kind completion: $(complete_line quillmark settings set setFontname X --kind co)"

# Without its resource folder an installed program stops with an error naming the folder; it does not fall
# back to the source tree.
mv "$prefix/share/quillmark" "$work/taken"
status=0
run "$cli" preview -o "$work/none.png" 2>"$work/missing.err" || status=$?
[ "$status" -eq 1 ] || fail "preview without resources exited $status"
[ "$(cat "$work/missing.err")" = "quillmark: the resource folder is missing ($prefix/share/quillmark)" ] ||
    fail "preview without resources said: $(cat "$work/missing.err")"
# The app also shows the reason in a dialog, which waits for a click; its first line is enough here.
run timeout 15 "$app" >/dev/null 2>"$work/app-missing.err" || true
grep -qx "quillmark-app: the resource folder is missing ($prefix/share/quillmark)" "$work/app-missing.err" ||
    fail "the app without resources said: $(cat "$work/app-missing.err")"
echo "install_relocated: the moved installation works on its own"
