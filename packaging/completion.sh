#!/bin/sh
# completion.sh QUILLMARK QUILLMARK_APP OUT_DIR: writes OUT_DIR/quillmark and OUT_DIR/quillmark-app, the bash
# completion of both programs, from their own --help texts and `quillmark settings keys`.
#
# From a command's usage lines: "[--opt]" is a flag, "[--opt ARG]" takes a value (DIR: folders, FILE...:
# files, a|b|c: those words, anything else: no completion), "quillmark CMD VERB" names a verb and
# "quillmark CMD VERB KEY" one that takes a setting key.
set -eu
cli=$1
app=$2
out=$3
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

# How the value of an option with argument ARG is completed.
value_completion() {
    case $1 in
    DIR) echo 'COMPREPLY=($(compgen -d -- "$cur"))' ;;
    FILE*) echo 'COMPREPLY=($(compgen -f -- "$cur"))' ;;
    *'|'*) echo "COMPREPLY=(\$(compgen -W '$(echo "$1" | tr '|' ' ')' -- \"\$cur\"))" ;;
    *) echo 'COMPREPLY=()' ;;
    esac
}

commands=$("$cli" --help | sed -n '/^commands:$/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
keys=$("$cli" settings keys | words)
values=""
options=""
verbs=""
for command in $commands; do
    usage=$("$cli" "$command" --help | sed -n '/^usage:/,/^$/p')
    pairs=$(echo "$usage" | grep -o '\[--*[a-z][a-z-]* [^] ]*\]' | tr -d '[]' || true)
    flags=$(echo "$usage" | grep -o '\[--*[a-z][a-z-]*\]' | tr -d '[]' || true)
    options="$options
    $command) options='$( (echo "$pairs" | cut -d' ' -f1; echo "$flags"; echo --help) | sort -u | words)' ;;"
    if [ -n "$pairs" ]; then
        values="$values$(echo "$pairs" | while read -r option argument; do
            printf "\n    '%s %s') %s; return ;;" "$command" "$option" "$(value_completion "$argument")"
        done)"
    fi
    command_verbs=$(echo "$usage" | sed -n "s/^.*quillmark $command \([a-z][a-z]*\).*/\1/p" | words)
    key_verbs=$(echo "$usage" | sed -n "s/^.*quillmark $command \([a-z][a-z]*\) KEY.*/\1/p" | words)
    if [ -n "$command_verbs" ]; then
        verbs="$verbs
    $command) verbs='$command_verbs' key_verbs=' $key_verbs ' ;;"
    fi
done

cat >"$out/quillmark" <<COMPLETION
# bash completion for quillmark, generated at build time from its --help texts and \`quillmark settings keys\`.
_quillmark() {
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}
    if [ "\$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=(\$(compgen -W '$(echo "$commands" | words) --help --version' -- "\$cur"))
        return
    fi
    local command=\${COMP_WORDS[1]} options='' verbs='' key_verbs=''
    case "\$command \$prev" in$values
    esac
    case \$command in$options
    esac
    case \$command in$verbs
    esac
    if [[ \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W "\$options" -- "\$cur"))
    elif [ -n "\$verbs" ] && [ "\$COMP_CWORD" -eq 2 ]; then
        COMPREPLY=(\$(compgen -W "\$verbs" -- "\$cur"))
    elif [ "\$COMP_CWORD" -eq 3 ] && [[ \$key_verbs == *" \${COMP_WORDS[2]} "* ]]; then
        COMPREPLY=(\$(compgen -W '$keys' -- "\$cur"))
    fi
}
complete -o default -F _quillmark quillmark
COMPLETION

# quillmark-app: Qt's option list ("  -h, --help  ..." and "  --push <json>  ...").
app_help=$("$app" --help | sed -n '/^Options:$/,/^$/p')
app_options=$(echo "$app_help" | grep -o -- '--*[a-z][a-z-]*' | sort -u | words)
app_values=$(echo "$app_help" | grep -o -- '--*[a-z][a-z-]* <' | tr -d ' <' | words | tr ' ' '|')
cat >"$out/quillmark-app" <<COMPLETION
# bash completion for quillmark-app, generated at build time from its --help.
_quillmark_app() {
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}
    case \$prev in
    ${app_values:-__none__}) COMPREPLY=(); return ;;
    esac
    if [[ \$cur == -* ]]; then
        COMPREPLY=(\$(compgen -W '$app_options' -- "\$cur"))
    fi
}
complete -o default -F _quillmark_app quillmark-app
COMPLETION
