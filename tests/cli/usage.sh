#!/usr/bin/env bash
# Every command's --help and usage errors alike: help on stdout with exit 0; an unknown option
# or a missing argument is one "dspctl: ..." line on stderr, nothing on stdout, exit 2.
set -u
dspctl=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }

# command | first usage line of its --help | words that leave out a required argument ("" when
# the command needs none)
table=(
  "backup|usage: dspctl --host H[:P]|--usb backup DIR|backup"
  "diff|usage: dspctl --host H[:P]|--usb diff FILE.mode [--json]|diff --json"
  "encode|usage: dspctl encode set G I VALUE|encode"
  "encode set|usage: dspctl encode set G I VALUE|encode set 1 14"
  "eq|usage: dspctl eq design TYPE FREQ GAIN Q|eq"
  "eq design|usage: dspctl eq design TYPE FREQ GAIN Q|eq design 1 1000 0"
  "eq response|usage: dspctl eq response TYPE FREQ GAIN Q|eq response 1 1000"
  "eq send|usage: dspctl eq send BANK BAND TYPE FREQ GAIN Q|eq send 0 3 1 1000 6"
  "eq import|usage: dspctl [--host H[:P] | --usb] eq import FILE --bank N [--dry-run] [--json]|eq import --bank 3"
  "eq fit|usage: dspctl [--host H[:P] | --usb] eq fit MEASUREMENT [--target FILE | --house BASS[,TILT]]|eq fit --bank 3"
  "get|usage: dspctl --host ADDR[:PORT] get [--json] [NAME | G.I ...]|"
  "help|usage: dspctl help [COMMAND ...]|"
  "image|usage: dspctl image default -o FILE|image"
  "image default|usage: dspctl image default -o FILE|image default"
  "image model|usage: dspctl image model FILE [--json]|image model --json"
  "mode|usage: dspctl mode show FILE.mode [--json]|mode"
  "mode show|usage: dspctl mode show FILE.mode [--json]|mode show --json"
  "mode diff|usage: dspctl mode diff A.mode B.mode|mode diff a.mode"
  "mode load|usage: dspctl --host H[:P]|--usb mode load N|mode load"
  "mode store|usage: dspctl --host H[:P]|--usb mode store N|mode store"
  "mode factory|usage: dspctl --host H[:P]|--usb mode factory N|mode factory"
  "param|usage: dspctl param list [--json | --markdown]|param"
  "param list|usage: dspctl param list [--json | --markdown]|"
  "read|usage: dspctl --host H[:P] read -o FILE.mode|read"
  "remote|usage: dspctl --host H[:P] remote save FILE.remo|remote"
  "remote save|usage: dspctl --host H[:P]|--usb remote save FILE.remo|remote save"
  "remote load|usage: dspctl --host H[:P]|--usb remote load FILE.remo|remote load"
  "restore|usage: dspctl --host H[:P]|--usb restore DIR [--slots 1,3] [--force]|restore --force"
  "room|usage: dspctl room level X Y LX LY|room"
  "room level|usage: dspctl room level X Y LX LY|room level 1 2 3"
  "set|usage: dspctl --host ADDR[:PORT] set NAME|G.I VALUE|set mic.master.volume"
  "status|usage: dspctl --host ADDR[:PORT] status|"
  "trace|usage: dspctl trace show FILE [--param NAME]|trace"
  "trace show|usage: dspctl trace show FILE [--param NAME]|trace show --param mic.master.volume"
  "write|usage: dspctl --host H[:P] write FILE.mode [--slot N]|write --slot 2"
)

# usage_error NAME WORDS...: exit 2, one "dspctl: " line on stderr, nothing on stdout.
usage_error() {
  local name=$1; shift
  "$dspctl" "$@" >"$tmp/out" 2>"$tmp/err"; local rc=$?
  [ "$rc" = 2 ] || { fail "$name: exit $rc, expected 2"; return; }
  [ -s "$tmp/out" ] && { fail "$name: printed on stdout: $(head -3 "$tmp/out")"; return; }
  [ "$(wc -l <"$tmp/err")" = 1 ] && grep -q '^dspctl: .' "$tmp/err" ||
    fail "$name: stderr should be one 'dspctl: ' line, was: $(cat "$tmp/err")"
}

listed=()
for row in "${table[@]}"; do
  # The usage line itself may hold '|': it runs from the first '|' to the last.
  command=${row%%|*} missing=${row##*|}
  usage=${row#*|}; usage=${usage%|*}
  listed+=("$command")
  read -ra words <<<"$command"
  "$dspctl" "${words[@]}" --help >"$tmp/help" 2>"$tmp/err"; rc=$?
  if [ "$rc" != 0 ] || [ -s "$tmp/err" ]; then
    fail "$command --help: exit $rc, stderr: $(cat "$tmp/err")"
  elif [ "$(head -1 "$tmp/help")" != "$usage" ]; then
    fail "$command --help starts with '$(head -1 "$tmp/help")', expected '$usage'"
  fi
  usage_error "$command --no-such-option" "${words[@]}" --no-such-option
  grep -q "unknown option: --no-such-option" "$tmp/err" ||
    fail "$command --no-such-option: message does not name the option: $(cat "$tmp/err")"
  if [ -n "$missing" ]; then
    read -ra words <<<"$missing"
    usage_error "$missing (missing argument)" "${words[@]}"
  fi
done
echo "ok   --help, unknown option and missing argument of ${#listed[@]} commands"

# Every command the help lists is in the table, and nothing else.
commands_of() {  # the words under "Commands:" in a command's help
  "$dspctl" "$@" --help | sed -n '/^Commands:$/,/^$/p' | awk 'NF && !/:$/ {print $1}'
}
found=()
walk() {
  local sub
  for sub in $(commands_of "$@"); do
    found+=("${*:+$* }$sub")
    walk "$@" "$sub"
  done
}
walk
diff <(printf '%s\n' "${listed[@]}" | sort) <(printf '%s\n' "${found[@]}" | sort) >"$tmp/diff" ||
  fail "the table and the commands of --help differ ('<' table only, '>' help only): $(cat "$tmp/diff")"

# The other ways of asking for help, and what is not a command.
"$dspctl" help eq import >"$tmp/a" && "$dspctl" eq import --help >"$tmp/b" && cmp -s "$tmp/a" "$tmp/b" ||
  fail "help eq import differs from eq import --help"
"$dspctl" -h >"$tmp/a" && "$dspctl" help >"$tmp/b" && cmp -s "$tmp/a" "$tmp/b" || fail "help differs from -h"
grep -q '^  status  *the processor' "$tmp/a" || fail "the help lists status with its summary"
"$dspctl" >"$tmp/out" 2>/dev/null; rc=$?
[ "$rc" = 2 ] && head -1 "$tmp/out" | grep -q '^usage: dspctl' || fail "no command: exit $rc, help on stdout"
usage_error unknown-command frobnicate
grep -qx 'dspctl: unknown command: frobnicate (see dspctl --help)' "$tmp/err" || fail "unknown command: $(cat "$tmp/err")"
usage_error unknown-subcommand eq frob
grep -qx 'dspctl: unknown command: eq frob (see dspctl eq --help)' "$tmp/err" || fail "unknown eq command: $(cat "$tmp/err")"
usage_error help-unknown help eq frob
usage_error extra-argument room level 1 2 3 4 5
grep -qx 'dspctl: unexpected argument: 5' "$tmp/err" || fail "extra argument: $(cat "$tmp/err")"
usage_error option-without-value --host
usage_error global-after-command status --host 127.0.0.1
grep -q "before the command word" "$tmp/err" || fail "a global option after the command says where it goes: $(cat "$tmp/err")"

# Values as before: --opt=VALUE, -oFILE, negative numbers, a decimal without its leading zero.
want=$("$dspctl" encode set 1 14 50)
[ "$("$dspctl" --host=127.0.0.1:9 --record="$tmp/r.rec" encode set 1 14 50)" = "$want" ] ||
  fail "global options with '=' before a command that needs no processor"
"$dspctl" image default -o"$tmp/a.img" && "$dspctl" image default --output="$tmp/b.img" &&
  cmp -s "$tmp/a.img" "$tmp/b.img" || fail "-oFILE and --output=FILE"
[ "$("$dspctl" encode set 1 14 -5 | wc -w)" = 9 ] || fail "a negative value is a value"
[ "$("$dspctl" eq design 1 1000 -.5 1)" = "$("$dspctl" eq design 1 1000 -0.5 1)" ] || fail "-.5 as -0.5"

echo "$fails failed"
[ "$fails" = 0 ]
