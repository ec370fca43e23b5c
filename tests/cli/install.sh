#!/usr/bin/env bash
# `cmake --install` into a staging root puts exactly the files a desktop and a packager expect
# where they expect them, and the desktop files pass their validators.
set -u
src=$2
build=$(cd "$3/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails+1)); }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
id=$(cache DSP_APP_ID)
gui=$(cache DSP_BUILD_GUI)
rules=$(cache DSP_UDEV_RULES_DIR)  # udev's own folder, from pkg-config or /usr/lib/udev/rules.d
case "$rules" in /usr/local/*|"") fail "udev rules folder: '$rules'" ;; esac

expected=(
  usr/bin/dspctl
  usr/bin/dspsim
  "${rules#/}/60-dsp-console.rules"
  usr/share/dsp-console/chinese.ini
  usr/share/dsp-console/english.ini
  usr/share/mime/packages/dsp-console.xml
  usr/share/man/man1/dspctl.1.gz
  usr/share/bash-completion/completions/dspctl
  usr/share/man/man1/dspsim.1.gz
  usr/share/doc/dsp-console/copyright
  usr/share/doc/dsp-console/changelog.gz
)
if [ "$gui" = ON ]; then
  expected+=(
    usr/bin/dspconsole
    usr/share/man/man1/dspconsole.1.gz
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    usr/share/icons/hicolor/scalable/apps/dsp-console.svg
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/dsp-console.png")
  done
fi

if ! DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/log" 2>&1; then
  cat "$tmp/log"; echo "FAIL cmake --install"; exit 1
fi
(cd "$tmp/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/got"
printf '%s\n' "${expected[@]}" | sort >"$tmp/want"
if diff "$tmp/want" "$tmp/got" >"$tmp/diff"; then
  echo "ok   install manifest (${#expected[@]} files)"
else
  fail "install manifest ('<' missing, '>' unexpected):"; cat "$tmp/diff"
fi
root=$tmp/root/usr

# With the default prefix the programs go below /usr/local, the udev rule still where udev reads
# rules.
if DESTDIR="$tmp/local" cmake --install "$build" --prefix /usr/local >"$tmp/log" 2>&1; then
  [ -f "$tmp/local$rules/60-dsp-console.rules" ] ||
    fail "udev rule with prefix /usr/local: $(cd "$tmp/local" && find . -name '*.rules')"
  [ -x "$tmp/local/usr/local/bin/dspctl" ] || fail "prefix /usr/local: no usr/local/bin/dspctl"
else
  fail "cmake --install --prefix /usr/local: $(cat "$tmp/log")"
fi

# The installed programs are the project's version.
version=$(sed -n 's/^project(dsp-console VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
for p in dspctl dspsim; do
  [ "$("$root/bin/$p" --version)" = "$p $version" ] || fail "$p --version"
done
cmp -s "$src/packaging/60-dsp-console.rules" "$tmp/root$rules/60-dsp-console.rules" ||
  fail "udev rule differs from packaging/"
for page in dspctl dspsim; do
  zcat "$root/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*dsp-console $version" ||
    fail "$page.1 has no title line with the version"
done

# The validators come with scripts/deps.sh.
for tool in update-mime-database desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

# The MIME database built from our definition knows both extensions.
mkdir -p "$tmp/mime/packages"
cp "$root/share/mime/packages/dsp-console.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database"
for t in "*.mode:application/x-dsp-console-mode" "*.remo:application/x-dsp-console-remote"; do
  grep -qxF "${t#*:}:${t%%:*}" "$tmp/mime/globs" 2>/dev/null || fail "MIME glob ${t%%:*}"
done

if [ "$gui" = ON ]; then
  desktop="$root/share/applications/$id.desktop"
  # One main category (Audio within AudioVideo); double-clicking a preset opens it.
  grep -qx "Categories=AudioVideo;Audio;" "$desktop" || fail "desktop categories"
  grep -qx "MimeType=application/x-dsp-console-mode;" "$desktop" || fail "desktop MimeType"
  grep -qx "Exec=dspconsole %f" "$desktop" || fail "desktop Exec without %f"
  for key in Name Comment; do
    grep -q "^$key=" "$desktop" && grep -q "^$key\[zh_CN\]=" "$desktop" || fail "desktop $key in both languages"
  done
  desktop-file-validate "$desktop" >"$tmp/dfv" 2>&1 || fail "desktop-file-validate: $(cat "$tmp/dfv")"
  grep -q "error:\|hint:" "$tmp/dfv" && fail "desktop-file-validate: $(cat "$tmp/dfv")"
  metainfo="$root/share/metainfo/$id.metainfo.xml"
  appstreamcli validate --no-net "$metainfo" >"$tmp/asv" 2>&1 ||
    fail "appstreamcli validate: $(cat "$tmp/asv")"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch the installed desktop entry"
  grep -q "<image>.*console-en.png</image>" "$metainfo" || fail "metainfo without the console's screenshot"
fi
echo "$fails failed"
[ "$fails" = 0 ]
