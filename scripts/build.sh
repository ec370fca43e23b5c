#!/usr/bin/env bash
# Configures (once) and builds one flavour. Usage: scripts/build.sh [plain|asan|tsan|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-plain}
dir=build
# Plain builds skip debug info (faster to build and link on small machines); the sanitizer
# flavours keep it for readable reports.
args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DDSP_WERROR=ON)
# A compiler cache, where one is installed, makes rebuilds of other work trees cheap.
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
case "$flavour" in
  plain) ;;
  asan) dir=build-asan; args+=(-DCMAKE_CXX_FLAGS_RELEASE="-O1 -g" -DDSP_SANITIZE=asan -DDSP_BUILD_BENCH=OFF) ;;
  tsan) dir=build-tsan; args+=(-DCMAKE_CXX_FLAGS_RELEASE="-O1 -g" -DDSP_SANITIZE=tsan -DDSP_BUILD_BENCH=OFF -DDSP_BUILD_GUI=OFF) ;;
  fuzz) dir=build-fuzz; args+=(-DDSP_BUILD_FUZZ=ON -DDSP_BUILD_GUI=OFF -DDSP_BUILD_BENCH=OFF
                               -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
fi
# Build output goes to stderr so that callers can take the folder from the last line of stdout
# and a failed build still shows its errors.
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
