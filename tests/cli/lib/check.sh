# Sourced by the command-line contract tests. Needs $tmp (a scratch folder) and $fails.
# check NAME EXPECTED_STATUS EXPECTED_STDOUT -- command...
#   EXPECTED_STDOUT "*" accepts any output; a failing command must say why in one stderr line.
#   The command's output stays in $tmp/out for further checks.
check() {
  local name=$1 status=$2 want=$3; shift 4
  local out rc
  "$@" >"$tmp/out" 2>"$tmp/err"; rc=$?
  out=$(cat "$tmp/out")
  if [ "$rc" != "$status" ]; then
    echo "FAIL $name: exit $rc, expected $status; stderr: $(cat "$tmp/err")"; fails=$((fails+1)); return
  fi
  if [ "$want" != "*" ] && [ "$out" != "$want" ]; then
    echo "FAIL $name: got '$out', expected '$want'"; fails=$((fails+1)); return
  fi
  if [ "$status" != 0 ] && [ "$(wc -l <"$tmp/err")" != 1 ]; then
    echo "FAIL $name: stderr should be one line, was: $(cat "$tmp/err")"; fails=$((fails+1)); return
  fi
  echo "ok   $name"
}
# stderr_has NAME TEXT: the last checked command's message contains TEXT.
stderr_has() { grep -qF -- "$2" "$tmp/err" || fail "$1: message lacks '$2': $(cat "$tmp/err")"; }
# check_differs NAME -- command...: a diff command that found differences: exit 1 (as diff(1)),
# nothing on stderr, the differences on stdout (left in $tmp/out).
check_differs() {
  local name=$1 rc; shift 2
  "$@" >"$tmp/out" 2>"$tmp/err"; rc=$?
  if [ "$rc" != 1 ] || [ -s "$tmp/err" ] || [ ! -s "$tmp/out" ]; then
    echo "FAIL $name: exit $rc, expected 1 with differences and no message; stderr: $(cat "$tmp/err")"
    fails=$((fails+1)); return
  fi
  echo "ok   $name"
}
