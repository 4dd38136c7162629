#!/usr/bin/env bash
# Installs the build into an empty prefix and checks what a desktop finds there:
# the program, a valid launcher entry and metainfo that point at each other,
# an icon at every hicolor size with the size its folder names, the manual
# page, the licence and the copyright file.
#
#   check-tree.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
root=$2/tree
app=io.github.kervalo.Kervalo
src=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$root"
cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$root/usr/bin/kervalo" ] || fail "no executable usr/bin/kervalo"

desktop=$share/applications/$app.desktop
[ -f "$desktop" ] || fail "no launcher entry $desktop"
# Hints are advice; errors and warnings fail.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
if grep -E 'error:|warning:' <<<"$report"; then fail "desktop-file-validate"; fi

appstreamcli validate --no-net --strict "$share/metainfo/$app.metainfo.xml"
# The tree check also matches the metainfo's launchable to the entry.
appstreamcli validate-tree --no-net --strict "$root"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = Kervalo ] || fail "Name is '$(entry Name)'"
[ "$(entry Terminal)" = false ] || fail "Terminal is '$(entry Terminal)'"
[ -n "$(entry 'Comment\[zh_CN\]')" ] || fail "no Simplified-Chinese comment"
[ -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec does not name usr/bin/kervalo"
for c in Development Electronics; do
    grep -q "^Categories=.*\b$c;" "$desktop" || fail "category $c missing"
done

icon=$(entry Icon)
icons=$share/icons/hicolor
[ -f "$icons/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no ${size}px icon"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "$(file "$png")"
done
# The program answers --help and --version without a display, and its version
# is the metainfo's release.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
help=$("${nodisplay[@]}" "$root/usr/bin/kervalo" --help) || fail "--help failed"
grep -q -- '--port <N=PATH>' <<<"$help" || fail "--help: $help"
grep -q -- '--demo' <<<"$help" || fail "--help does not offer --demo: $help"
version=$("${nodisplay[@]}" "$root/usr/bin/kervalo" --version) || fail "--version failed"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$share/metainfo/$app.metainfo.xml")
[ -n "$release" ] || fail "no release in the metainfo"
[ "$version" = "kervalo $release" ] || fail "--version '$version', metainfo release '$release'"

# The manual page renders without a warning and covers the options, the
# variables, the dialout group and what the README tells.
man=$share/man/man1/kervalo.1.gz
[ -f "$man" ] || fail "no manual page $man"
warnings=$(zcat "$man" | preconv | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "manual page: $warnings"
page=$(MANWIDTH=200 man -l "$man" 2>/dev/null)
for word in --help --version '--port N=PATH' '--capture FILE' '--capture-timestamps FILE' \
        KERVALO_COM1 dialout RXData.txt --demo amber 8192 开始记录 发送二进制文件 '约 T 秒'; do
    grep -q -- "$word" <<<"$page" || fail "the manual page does not mention $word"
done

# GPL 3 or later: the licence at the root, the metainfo and the copyright
# file in Debian's machine-readable format agree.
grep -q 'GNU GENERAL PUBLIC LICENSE' "$src/LICENSE" && grep -q 'Version 3, 29 June 2007' "$src/LICENSE" \
    || fail "LICENSE is not the GPL version 3"
if [ -f /usr/share/common-licenses/GPL-3 ]; then
    cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE differs from the GPL 3 text"
fi
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$share/metainfo/$app.metainfo.xml" \
    || fail "metainfo project_license"
copyright=$share/doc/kervalo/copyright
[ -f "$copyright" ] || fail "no $copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright: not the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "copyright: no Files: * paragraph"
[ "$(grep -cx 'License: GPL-3+' "$copyright")" -eq 2 ] || fail "copyright: GPL-3+ named and given"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright: no pointer to the licence text"
echo "install tree ok"
