#!/usr/bin/env bash
# Installs a build (the optimised one by default) into a temporary prefix and checks what a
# desktop, a packager and a host program expect of it: the programs, a valid menu entry, software
# description, icon and manual page, and a package that a host project finds, builds against and
# converts with.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/opt}
id=net.ostrivanplanner.zuvconverter

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# The programs write settings and logs: keep them out of the caller's folders.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
mkdir -m 0700 "$XDG_RUNTIME_DIR"

fail() {
  echo "check-install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zuv-converter bin/zuv-convert; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg
png=$prefix/share/icons/hicolor/48x48/apps/$id.png
manpage=$prefix/share/man/man1/zuv-convert.1
for f in "$desktop" "$metainfo" "$icon" "$png" "$manpage"; do
  [ -s "$f" ] || fail "${f#"$prefix"/} is not installed"
done

[ -n "$(find "$prefix" -path '*/cmake/zuv/zuvConfig.cmake')" ] || fail "the CMake package is not installed"
[ -s "$prefix/include/zuv/Version.h" ] || fail "include/zuv/Version.h is not installed"
internal=$(find "$prefix/include" -name '*Impl.h' -o -name 'GuardedCall.h')
[ -z "$internal" ] || fail "internal headers are installed: $internal"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects ${desktop#"$prefix"/}"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli rejects ${metainfo#"$prefix"/}"
grep -q '<svg' "$icon" || fail "the icon is no SVG"
# A PNG's signature, then its header chunk's width and height as big-endian 32-bit numbers.
[ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the 48-pixel icon is no PNG"
png_size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' \n' ' ')
[ "$png_size" = " 0 0 0 48 0 0 0 48 " ] || fail "the 48-pixel icon is not 48 x 48 pixels ($png_size)"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"

# One version everywhere: the program, the software description and the manual page.
version_line=$("$prefix/bin/zuv-convert" --version)
[[ $version_line =~ ^zuv-convert\ ([0-9]+\.[0-9]+(\.[0-9]+)?)$ ]] || fail "zuv-convert --version printed '$version_line'"
version=${BASH_REMATCH[1]}
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q "^\.TH ZUV-CONVERT 1 .*\"zuv $version\"" "$manpage" || fail "the manual page is not of version $version"

# The installed programs run: the converter converts, a wrong command line has its own status,
# and the dialog starts and keeps running until it is stopped.
# (The TickTick fixture carries warnings on purpose: the errors file is named on standard error.)
"$prefix/bin/zuv-convert" tests/data/csv/ticktick_backup.csv "$work/ticktick.xml" >/dev/null 2>"$work/convert.err" ||
  fail "zuv-convert failed: $(cat "$work/convert.err")"
grep -q '<Ostrivanplanner-xml' "$work/ticktick.xml" || fail "zuv-convert wrote no document"
status=0
"$prefix/bin/zuv-convert" --no-such-option in out 2>/dev/null || status=$?
[ "$status" -eq 64 ] || fail "a wrong command line exits with $status, not 64"
status=0
timeout 3 "$prefix/bin/zuv-converter" || status=$?
[ "$status" -eq 124 ] || fail "zuv-converter ended with $status instead of running"

# A host project builds against the installed package alone, in both forms: the whole package,
# and the conversion layer alone, which must not need Qt's widget or network modules. Each
# converts through the library and saves and reloads a data file.
for form in whole conversion; do
  cmake -S tests/install/consumer -B "$work/consumer-$form" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" -DZUV_CONSUMER_FORM="$form" >/dev/null ||
    fail "the $form package is not found"
  cmake --build "$work/consumer-$form" >/dev/null || fail "the host does not build against the $form package"
  "$work/consumer-$form/zuv-consumer" tests/data/opml/outline.opml "$work/outline-$form.xml" \
    "$work/outline-$form.zuv" >"$work/consumer-$form.out" || fail "the $form host failed"
  grep -q 'Caption="Buy seeds"' "$work/outline-$form.xml" || fail "the $form host's conversion lost the outline"
  grep -q '^reloaded [0-9]* top-level tasks, the first "Garden"$' "$work/consumer-$form.out" ||
    fail "the $form host did not reload its data file: $(cat "$work/consumer-$form.out")"
done

echo "check-install: the install in a temporary prefix passed every check"
