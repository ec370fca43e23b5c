#!/usr/bin/env bash
# Configures (once) and builds one flavour. Usage: scripts/build.sh [plain|asan|tsan|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-plain}
dir=build
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "$flavour" in
  plain) ;;
  asan) dir=build-asan; args+=(-DDSP_SANITIZE=asan -DDSP_BUILD_BENCH=OFF) ;;
  tsan) dir=build-tsan; args+=(-DDSP_SANITIZE=tsan -DDSP_BUILD_BENCH=OFF -DDSP_BUILD_GUI=OFF) ;;
  fuzz) dir=build-fuzz; args+=(-DDSP_BUILD_FUZZ=ON -DDSP_BUILD_GUI=OFF -DDSP_BUILD_BENCH=OFF
                               -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
