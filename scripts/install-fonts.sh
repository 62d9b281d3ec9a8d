#!/bin/sh
# Installs the stamp fonts that come from the npm registry's @fontsource packages into FONT_DIR, the folder
# resources/fonts.json names. Idempotent: quiet and quick when every file is already there.
set -eu

FONT_DIR=/usr/local/share/quillmark/fonts

# package@version, then the file of its files/ folder to install (WOFF: FreeType reads it without brotli).
FONTS="
@fontsource/amita@5.2.8 amita-latin-400-normal.woff
@fontsource/amita@5.2.8 amita-latin-700-normal.woff
@fontsource/audiowide@5.3.0 audiowide-latin-400-normal.woff
@fontsource/bebas-neue@5.3.0 bebas-neue-latin-400-normal.woff
@fontsource/bilbo@5.3.0 bilbo-latin-400-normal.woff
@fontsource/bilbo-swash-caps@5.3.0 bilbo-swash-caps-latin-400-normal.woff
@fontsource/black-ops-one@5.3.0 black-ops-one-latin-400-normal.woff
@fontsource/caveat-brush@5.3.0 caveat-brush-latin-400-normal.woff
@fontsource/chewy@5.3.0 chewy-latin-400-normal.woff
@fontsource/codystar@5.2.8 codystar-latin-400-normal.woff
@fontsource/coming-soon@5.3.0 coming-soon-latin-400-normal.woff
@fontsource/cookie@5.3.0 cookie-latin-400-normal.woff
@fontsource/felipa@5.3.0 felipa-latin-400-normal.woff
@fontsource/fira-sans@5.3.0 fira-sans-latin-400-normal.woff
@fontsource/great-vibes@5.3.0 great-vibes-latin-400-normal.woff
@fontsource/julee@4.5.11 julee-latin-400-normal.woff
@fontsource/knewave@5.3.0 knewave-latin-400-normal.woff
@fontsource/lakki-reddy@5.3.0 lakki-reddy-latin-400-normal.woff
@fontsource/lobster@5.3.0 lobster-latin-400-normal.woff
@fontsource/love-ya-like-a-sister@5.3.0 love-ya-like-a-sister-latin-400-normal.woff
@fontsource/orbitron@5.3.0 orbitron-latin-400-normal.woff
@fontsource/parisienne@5.3.0 parisienne-latin-400-normal.woff
@fontsource/patrick-hand@5.3.0 patrick-hand-latin-400-normal.woff
@fontsource/patrick-hand-sc@5.3.0 patrick-hand-sc-latin-400-normal.woff
@fontsource/permanent-marker@5.3.0 permanent-marker-latin-400-normal.woff
@fontsource/reenie-beanie@5.3.0 reenie-beanie-latin-400-normal.woff
@fontsource/rubik-mono-one@5.3.0 rubik-mono-one-latin-400-normal.woff
@fontsource/rye@5.3.0 rye-latin-400-normal.woff
@fontsource/tillana@5.2.8 tillana-latin-400-normal.woff
@fontsource/vast-shadow@5.3.0 vast-shadow-latin-400-normal.woff
@fontsource/yellowtail@5.3.0 yellowtail-latin-400-normal.woff
"

missing=$(echo "$FONTS" | while read -r package file; do
    if [ -n "$package" ] && [ ! -s "$FONT_DIR/$file" ]; then
        echo "$package $file"
    fi
done)
[ -z "$missing" ] && exit 0

if ! command -v npm >/dev/null 2>&1; then
    echo "install-fonts: npm is needed to fetch the stamp fonts" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "install-fonts: installing $(echo "$missing" | wc -l) fonts into $FONT_DIR"
$SUDO mkdir -p "$FONT_DIR"
# One npm call fetches every package needed; "@scope/name@1.2.3" packs as "scope-name-1.2.3.tgz".
packages=$(echo "$missing" | cut -d' ' -f1 | sort -u)
(cd "$work" && npm pack --silent $packages >/dev/null)
echo "$missing" | while read -r package file; do
    tarball="$work/$(echo "$package" | sed 's|^@||; s|/|-|; s|@|-|').tgz"
    tar -xzf "$tarball" -C "$work" "package/files/$file"
    # Copy, then rename: a half-written font never sits under its final name.
    $SUDO install -m 0644 "$work/package/files/$file" "$FONT_DIR/.$file.tmp"
    $SUDO mv "$FONT_DIR/.$file.tmp" "$FONT_DIR/$file"
done
