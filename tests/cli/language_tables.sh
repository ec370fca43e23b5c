#!/usr/bin/env bash
# The shipped language tables are exactly what scripts/gen-lang makes of their UTF-8 sources.
set -u
src=$2
fails=0
if "$src/scripts/gen-lang" --check; then
  echo "ok   language tables match their sources"
else
  echo "FAIL language tables differ from their sources (run scripts/gen-lang)"
  fails=1
fi
echo "$fails failed"
[ "$fails" = 0 ]
