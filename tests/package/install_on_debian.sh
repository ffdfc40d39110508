#!/bin/bash
# The package on a pristine Debian 12: `apt-get install ./tarvex_*.deb` installs it with its
# dependencies, tarvex-convert converts a file made here, and tarvex starts under Xvfb, shows its
# window and ends on Escape as a user ends it.
#
# The pristine system is made once with debootstrap (minbase) and kept in
# ~/.cache/tarvex-package/bookworm (remade after 30 days); each run works on a copy of it, in a
# chroot inside a mount namespace of its own, so that nothing it mounts outlives it. The packages
# apt fetches are kept in ~/.cache/tarvex-package/archives for the next run. Exit status 77 (the
# test is then skipped, saying why) when the machine cannot do it: Debian's mirror cannot be
# reached, there is no root (nor sudo without a password), or mounts are refused (a container).
# Usage: install_on_debian.sh DEB_FILE
set -euo pipefail
deb=$(realpath "$1")
mirror=http://deb.debian.org/debian
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvex-package
pristine=$cache/bookworm

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -s $deb ]] || fail "no package $deb"
skip() {
    echo "package: $*; skipped"
    exit 77
}
if [[ $(id -u) -ne 0 ]]; then
    # A chroot and its mounts need root.
    sudo -n true 2>/dev/null || skip "a chroot needs root: run the tests as root or with sudo without a password"
    exec sudo -n --preserve-env=HOME,XDG_CACHE_HOME "$0" "$@"
fi
for tool in debootstrap unshare chroot flock wget ffmpeg; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
# A container without the right to mount (CAP_SYS_ADMIN) cannot hold a chroot with /proc and /dev.
unshare --mount --propagation private true 2>/dev/null ||
    skip "this machine gives no mount namespace (a container without CAP_SYS_ADMIN)"
wget -q -T 20 -t 2 --spider "$mirror/dists/bookworm/InRelease" ||
    skip "Debian's mirror $mirror cannot be reached"

# The pristine system, made under a lock so that parallel runs make it once.
mkdir -p "$cache/archives"
exec 9>"$cache/lock"
flock 9
if [[ -e $pristine/.complete && -n $(find "$pristine/.complete" -mtime +30) ]]; then
    rm -rf --one-file-system "$pristine"
fi
if [[ ! -e $pristine/.complete ]]; then
    echo "package: making a pristine Debian 12 in $pristine (once)"
    rm -rf --one-file-system "$pristine" "$pristine.partial"
    # In a mount namespace of its own too: the /proc and /sys debootstrap mounts in the new
    # system end with it, also when it is killed.
    unshare --mount --propagation private \
        debootstrap --variant=minbase bookworm "$pristine.partial" "$mirror" \
        >"$cache/debootstrap.log" 2>&1 || fail "debootstrap failed; see $cache/debootstrap.log"
    # As a fresh installation has it: the point releases' updates and the security archive.
    cat >"$pristine.partial/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    touch "$pristine.partial/.complete"
    mv "$pristine.partial" "$pristine"
fi
flock -u 9

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-package-XXXXXX")
root=$work/root
cleanup() {
    # The namespace took its mounts with it; none may remain before the copy is removed.
    if grep -q " $root/" /proc/self/mountinfo; then
        echo "FAIL: mounts remain under $root; it is left in place" >&2
        return
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
cp -a "$pristine" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
# A film with pictures and AAC sound, 3 s: mono at 44100 Hz.
ffmpeg -loglevel error -f lavfi -i testsrc2=s=160x120:d=3 -f lavfi -i sine=f=440:d=3:r=44100 \
    -c:v libx264 -c:a aac -ac 1 -shortest "$root/tmp/film.mp4"

cat >"$root/tmp/in_the_chroot.sh" <<'INSIDE'
#!/bin/bash
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 HOME=/root
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/no-session-bus
fail() { echo "FAIL: $*" >&2; exit 1; }
apt-get update -qq
# The package alone, with what it depends on: its recommendations are not needed to run.
apt-get install -y -qq --no-install-recommends /tmp/tarvex_*.deb >/tmp/apt-tarvex.log 2>&1 ||
    { cat /tmp/apt-tarvex.log; fail "apt-get install of the package failed"; }
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' tarvex)"
# The window program finds language/ and help/ in the folder above its own, through the link in
# /usr/bin (it reads its own path from /proc/self/exe).
program=$(readlink -f /usr/bin/tarvex)
for file in language/English.ini help/Introduction.htm; do
    [[ -f ${program%/bin/*}/$file ]] || fail "$program finds no ${program%/bin/*}/$file"
done
for file in /usr/share/man/man1/tarvex.1.gz /usr/share/man/man1/tarvex-convert.1.gz \
        /usr/share/bash-completion/completions/tarvex-convert /usr/share/applications/*.desktop \
        /usr/share/metainfo/*.metainfo.xml; do
    [[ -s $file ]] || fail "$file is not installed"
done

tarvex-convert --version
tarvex-convert --start 1 --end 2 /tmp/film.mp4 /tmp/second.wav
size=$(stat -c %s /tmp/second.wav)
# One second of 44100 Hz mono 16-bit after the 44-byte header.
[[ $size -eq $((44 + 88200)) ]] || fail "the converted second has $size bytes, not $((44 + 88200))"
[[ $(head -c 4 /tmp/second.wav) == RIFF ]] || fail "the output is no WAV file"
echo "converted: /tmp/second.wav, $size bytes"

tarvex --version
# What the window test needs beside the package.
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >/tmp/apt-x.log 2>&1 ||
    { cat /tmp/apt-x.log; fail "apt-get install of Xvfb failed"; }
cat >/tmp/window.sh <<'WINDOW'
#!/bin/bash
set -uo pipefail
tarvex 2>/tmp/tarvex.err &
pid=$!
# The main window, once it is shown.
window=$(timeout 120 xdotool search --sync --onlyvisible --class tarvex | head -1)
if [[ -z $window ]]; then
    kill "$pid" 2>/dev/null
    echo "FAIL: no window of tarvex appeared; it said: $(cat /tmp/tarvex.err)" >&2
    exit 1
fi
echo "window: $(xdotool getwindowname "$window")"
xdotool windowfocus --sync "$window"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || { kill -9 "$pid"; echo "FAIL: Escape did not end it" >&2; exit 1; }
wait "$pid"
status=$?
[[ $status -eq 0 ]] || { echo "FAIL: tarvex ended with status $status: $(cat /tmp/tarvex.err)" >&2; exit 1; }
echo "closed: status 0"
WINDOW
chmod +x /tmp/window.sh
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /tmp/window.sh
INSIDE
chmod +x "$root/tmp/in_the_chroot.sh"

unshare --mount --propagation private --fork bash -c '
    set -e
    root=$1 archives=$2
    mount --bind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" /tmp/in_the_chroot.sh
' unshare "$root" "$cache/archives"
echo "package installed and used on a pristine Debian 12"
