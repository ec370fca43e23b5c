#!/usr/bin/env bash
# Builds the Debian package as a distribution would: a plain Release build (CMake's -O3) with
# Debian's hardening flags from dpkg-buildflags (fortify, stack protector, relro, bind-now),
# then `cpack -G DEB`, then checks that the programs carry that hardening.
#   scripts/package.sh [--werror]    build folder build-deb; prints the package's path last
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
case "${1:-}" in
  "") ;;
  --werror) werror=ON ;;
  *) echo "usage: scripts/package.sh [--werror]" >&2; exit 2 ;;
esac
dir=build-deb
# CMake takes CFLAGS, CXXFLAGS and LDFLAGS from the environment at its first configuration but
# knows no CPPFLAGS; debug info is left out (the package ships no debug symbols).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
strip_g() { sed 's/\(^\| \)-g\( \|$\)/ /g' <<<"$1"; }
export CFLAGS="$CPPFLAGS $(strip_g "$CFLAGS")" CXXFLAGS="$CPPFLAGS $(strip_g "$CXXFLAGS")" LDFLAGS
args=(-DCMAKE_BUILD_TYPE=Release -DDSP_WERROR=$werror -DDSP_BUILD_BENCH=OFF -DBUILD_TESTING=OFF)
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" >&2

# What lintian would call hardening-no-bindnow, -relro, -fortify-functions and -stackprotector.
fails=0
for program in "$dir"/bin/dspctl "$dir"/bin/dspsim "$dir"/bin/dspconsole; do
  [ -e "$program" ] || continue
  name=$(basename "$program")
  readelf -d "$program" | grep -q 'FLAGS.*\bNOW\b' || { echo "$name: not linked with -z now" >&2; fails=1; }
  readelf -lW "$program" | grep -q GNU_RELRO || { echo "$name: no RELRO segment" >&2; fails=1; }
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || { echo "$name: no stack protector" >&2; fails=1; }
  grep -q '__[a-z_]*_chk@' <<<"$symbols" || { echo "$name: no fortified functions" >&2; fails=1; }
done
[ "$fails" = 0 ] || exit 1
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/dsp-console_*.deb | tail -n 1
