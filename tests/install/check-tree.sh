#!/usr/bin/env bash
# Installs the build into an empty prefix and checks what a desktop finds there:
# the program, a valid launcher entry and metainfo that point at each other,
# and an icon at every hicolor size with the size its folder names.
#
#   check-tree.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
root=$2/tree
app=io.github.kervalo.Kervalo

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
echo "install tree ok"
