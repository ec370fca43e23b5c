#!/usr/bin/env bash
# The bash completion the build writes from dspctl's command tree completes command words and
# each command's options.
set -u
file="$3/../cli/completions/dspctl"
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
[ -f "$file" ] || { echo "FAIL no completion file at $file"; exit 1; }

# complete WORDS...: what bash offers for the last word (after the others).
complete_words() {
  bash --norc -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _dspctl
                  printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' sh "$file" "$@"
}

# words typed | offered
table=(
  "dspctl st|status"
  "dspctl re|read remote restore"
  "dspctl eq im|import"
  "dspctl mode |diff factory load show store"
  "dspctl --host 10.0.0.5:30303 mo|mode"
  "dspctl --record trace.rec --usb ba|backup"
  "dspctl --h|--help --host"
  "dspctl eq import filters.txt --b|--bank"
  "dspctl eq import filters.txt --bank 3 --|--bank --dry-run --help --json"
  "dspctl read -|--help --output -h -o"
  "dspctl read -o |"
  "dspctl backup folder |"
  "dspctl image model --json x|"
)
for row in "${table[@]}"; do
  words=${row%%|*} want=${row#*|}
  read -ra argv <<<"$words"
  [[ $words == *" " ]] && argv+=("")
  got=$(complete_words "${argv[@]}")
  [ "$got" = "$want" ] || fail "'$words<TAB>' offers '$got', expected '$want'"
done
echo "ok   ${#table[@]} completions"

bash --norc -c 'source "$1"; complete -p dspctl' sh "$file" | grep -q -- "-F _dspctl dspctl" ||
  fail "the file does not register _dspctl for dspctl"
echo "$fails failed"
[ "$fails" = 0 ]
