#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only when some are missing.
set -euo pipefail
pkgs=(cmake g++ ninja-build pkg-config dpkg-dev
      qt6-base-dev qt6-base-dev-tools
      libgtest-dev libgmock-dev libbenchmark-dev
      libhidapi-dev libudev-dev nlohmann-json3-dev zlib1g-dev libarchive-dev libcli11-dev
      clang libclang-rt-14-dev clang-format
      fonts-wqy-microhei xvfb xauth
      desktop-file-utils appstream shared-mime-info
      qt6-translations-l10n)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
