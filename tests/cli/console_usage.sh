#!/usr/bin/env bash
# dspconsole's command line: what --help promises, and an option it does not know is a usage
# error (exit 2, one line) rather than a console started without what the user asked for.
set -u
console=$3/dspconsole
[ -x "$console" ] || { echo "no dspconsole (GUI not built)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }
# No display, no settings or running console of the user's.
export QT_QPA_PLATFORM=offscreen HOME=$tmp XDG_RUNTIME_DIR=$tmp XDG_CONFIG_HOME=$tmp/config

"$console" --help >"$tmp/help" || fail "--help exit $?"
for word in --simulator "--record FILE" FILE.mode --version; do
  grep -qF -- "$word" "$tmp/help" || fail "--help does not name $word"
done

# usage NAME ARGS...: exit 2 with one line on stderr naming the culprit (the last argument).
usage() {
  local name=$1; shift
  timeout 20 "$console" "$@" >"$tmp/out" 2>"$tmp/err"
  local rc=$?
  [ "$rc" = 2 ] || { fail "$name: exit $rc, expected 2; stderr: $(cat "$tmp/err")"; return; }
  [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$name: stderr should be one line: $(cat "$tmp/err")"
  grep -qF -- "${!#}" "$tmp/err" || fail "$name: the message does not name ${!#}: $(cat "$tmp/err")"
  echo "ok   $name"
}
usage typo --simulatr
usage unknown-short -q
# Qt's own options are taken out first; ours are still checked after them.
usage after-qt-option -platform offscreen --recrod
usage record-without-file --record
: >"$tmp/a.mode"
usage two-files "$tmp/a.mode" "$tmp/b.mode"
usage missing-file "$tmp/missing.mode"
usage folder "$tmp"

# Qt's options and ours together still start the console (it quits after its first paint).
timeout 60 "$console" -platform offscreen --report-first-paint >"$tmp/out" 2>"$tmp/err" ||
  fail "start with -platform: exit $?: $(cat "$tmp/err")"
grep -q '^first-paint ' "$tmp/out" || fail "start with -platform: no first paint"

echo "$fails failed"
[ "$fails" = 0 ]
