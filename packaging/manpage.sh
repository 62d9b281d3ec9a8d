#!/bin/sh
# manpage.sh PROGRAM NAME_LINE OUT.1.gz: writes PROGRAM's manual page from its own --help and --version with
# help2man. Each sub-command listed under "commands:" in the help gets its own --help in a COMMANDS section;
# packaging/environment.h2m adds the environment and files.
set -eu
program=$1
name=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"

# Literal text for roff: backslashes and hyphens escaped, no line taken for a request.
roff_literal() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"
}

commands=$(QT_QPA_PLATFORM=offscreen "$program" --help | sed -n '/^commands:$/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
{
    if [ -n "$commands" ]; then
        echo "[COMMANDS]"
        for command in $commands; do
            echo ".SS \"$(basename "$program") $command\""
            echo ".nf"
            "$program" "$command" --help | roff_literal
            echo ".fi"
        done
        echo
    fi
    cat "$(dirname "$0")/environment.h2m"
} >"$work/include.h2m"

# The page is named after the program's file; the version comes from its --version ("Quillmark 1.0.0").
version=$(QT_QPA_PLATFORM=offscreen "$program" --version | awk 'NR == 1 { print $NF }')
QT_QPA_PLATFORM=offscreen help2man --no-info --section=1 --name="$name" --include="$work/include.h2m" \
    --version-string="$(basename "$program") $version" --output="$work/page.1" "$program"
mkdir -p "$(dirname "$out")"
gzip -9n <"$work/page.1" >"$out.tmp"
mv "$out.tmp" "$out"
