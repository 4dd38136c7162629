#!/usr/bin/env bash
# Builds the .deb with scripts/package.sh, installs it on this machine with apt,
# starts /usr/bin/kervalo --demo (COM1 on its own echo line: the package alone
# is enough to try it) under an X server of its own, waits for the main window
# and removes the package again, also on failure.
#
#   deb-install.sh SOURCE_DIR WORK_DIR
# Exits 77 (skipped) without root, or when kervalo is already installed here
# by someone else: that one stays untouched.
set -euo pipefail
src=$1
work=$2

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || { echo "SKIP: needs root or password-less sudo"; exit 77; }
    as_root=(sudo -n)
fi
export DEBIAN_FRONTEND=noninteractive
apt=("${as_root[@]}" apt-get -y -q -o DPkg::Lock::Timeout=120)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The marker lives from before the install until after the removal, so a run
# killed in between (a CTest timeout) is told apart from a user's own install.
mkdir -p "$work"
marker=$work/installed-packages
if [ -s "$marker" ]; then
    echo "removing what an interrupted run left: $(cat "$marker")"
    # shellcheck disable=SC2046
    "${apt[@]}" purge $(cat "$marker") >/dev/null
    rm -f "$marker"
fi
if installed kervalo; then
    echo "SKIP: kervalo is already installed; purge it to run this test"
    exit 77
fi

xvfb_pid=
app_pid=
extra=
cleanup() {
    set +e
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid"
    local gone=() p
    for p in kervalo $extra; do
        installed "$p" && gone+=("$p")
    done
    if [ ${#gone[@]} -eq 0 ] || "${apt[@]}" purge "${gone[@]}" >/dev/null; then
        rm -f "$marker"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

if ! timeout 600 "$src/scripts/package.sh" --build-dir "$work/build" --out-dir "$work/dist" \
        >"$work/package.log" 2>&1; then
    echo "FAIL: scripts/package.sh"
    cat "$work/package.log"
    exit 1
fi
deb=$(tail -n 1 "$work/package.log")
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends
# Whatever the package pulls in besides itself is removed with it afterwards.
extra=$("${apt[@]}" install -s --no-install-recommends "$deb" |
        awk '$1 == "Inst" && $2 != "kervalo" { print $2 }')
[ -z "$extra" ] || echo "also installs: $extra"
echo kervalo "$extra" >"$marker"
"${apt[@]}" install --no-install-recommends "$deb" >/dev/null
installed kervalo || { echo "FAIL: kervalo not installed"; exit 1; }
installed qt6-translations-l10n || { echo "FAIL: Qt's translations not pulled in"; exit 1; }
# Read from the package: a minimal system may leave documentation out.
for f in ./usr/share/doc/kervalo/copyright ./usr/share/man/man1/kervalo.1.gz; do
    dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -qx "$f" || { echo "FAIL: no $f in the package"; exit 1; }
done

# -displayfd picks a free display number and reports it once the server listens.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8

/usr/bin/kervalo --demo >"$work/kervalo.log" 2>&1 &
app_pid=$!

# A missing port would show its message box before the window, so the window
# also means COM1 opened.
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quenmark' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "FAIL: no main window"
    cat "$work/kervalo.log"
    exit 1
fi
title=$(xdotool getwindowname "$window")
[ "$title" = "Quenmark制作V1.5        " ] || { echo "FAIL: title '$title'"; exit 1; }
pid=$(xdotool getwindowpid "$window")
exe=$(readlink "/proc/$pid/exe")
[ "$exe" = /usr/bin/kervalo ] || { echo "FAIL: window belongs to $exe"; exit 1; }
echo "window '$title' of $exe on $DISPLAY"
