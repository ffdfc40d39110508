#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb, as a user would see it.
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" docs/take-screenshots.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/.config

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=480x270:r=25:d=20 -f lavfi \
    -i "aevalsrc='0.7*sin(2*PI*330*t)*(0.6+0.4*sin(2*PI*0.7*t))*gt(mod(t,4),1.2)':s=44100:d=20" \
    -c:v libx264 -preset ultrafast -c:a aac -shortest "$work/Harbour walk.mp4"

# The X windows (tests/support/x_windows.py): "windows PATTERN" lists the mapped top-level
# windows whose titles match, one a line: id x y width height title.
x_windows() { /usr/bin/python3 tests/support/x_windows.py "$@"; }
windows() { x_windows list "$1"; }
start() {
    "$build/bin/tarvex" >/dev/null 2>&1 &
    program=$!
    x_windows wait '^Tarvex$' 10 >/dev/null
    sleep 1
    read -r main X Y W H _ <<<"$(windows '^Tarvex$')"
}
# The template is 299 x 194 dialog units; the timeline under the slider adds 100 to the height and
# moves the controls below the slider down by as much. below Y_UNITS: the pixel row of a template
# row below the slider.
below() { echo $((Y + H * ($1 + 100) / 294)); }
shot_area() { import -window root -crop "$1" +repage "docs/$2"; }
close_menus() {  # Escape once per open menu; one more would close the main window
    for _ in 1 2 3; do
        [ -n "$(windows '^tarvex$')" ] || return 0
        xdotool key Escape
        sleep 0.3
    done
}
popup_menu() {
    xdotool mousemove $((X + 4)) $((Y + H - 3)) click 3
    sleep 0.5
    xdotool mousemove $((X + 20)) $((Y + H + 8))  # onto the Language item: its submenu opens
    sleep 1
}

start
import -window "$main" docs/main-window-english.png
popup_menu
shot_area 520x300+$((X - 10))+$((Y + H - 120)) popup-menu-english.png
close_menus
sleep 0.3
xdotool mousemove $((X + W * 222 / 299)) "$(below 162)" click 1  # About
# The About box is titled by the language file's program caption, like the main window.
for _ in $(seq 50); do
    about=$(windows '^Tarvex$' | awk -v main="$main" '$1 != main {print $1; exit}')
    [ -n "$about" ] && break
    sleep 0.2
done
sleep 0.5
import -window "$about" docs/about-box.png
xdotool key Escape
sleep 0.3

# Open a clip, play it, mark a range: the main window with the preview above it.
xdotool mousemove $((X + 40)) $((Y + 15)) click 1
sleep 1.5
xdotool type --delay 20 "$work/Harbour walk.mp4"
xdotool key Return
x_windows wait 'Harbour walk' 10 >/dev/null
sleep 1
xdotool mousemove $((X + 40)) "$(below 59)" click 1  # Play
sleep 3
xdotool mousemove $((X + 40)) "$(below 85)" click 1  # Start Time
sleep 2
xdotool mousemove $((X + W * 183 / 299)) "$(below 85)" click 1  # End Time
sleep 1
read -r _ PX PY PW PH _ <<<"$(windows 'Harbour walk')"
top=$(( PY < Y ? PY : Y ))
left=$(( (PX < X ? PX : X) - 20 ))
right=$(( (PX + PW > X + W ? PX + PW : X + W) + 20 ))
shot_area $((right - left))x$((Y + H - top + 20))+$left+$((top - 10)) main-window-with-preview.png
# The timeline with the marked range, the pointer resting on the waveform with the time under it.
xdotool mousemove $((X + W * 100 / 299)) $((Y + H * 75 / 294))
sleep 1.5
shot_area "${W}x${H}+${X}+${Y}" main-window-timeline.png
cp docs/main-window-timeline.png help/timeline.png  # the help shows it too
# The close box, as a user ends the program; the next start waits until it has ended.
x_windows close '^Tarvex$'
for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done

# The same window in German.
mkdir -p "$XDG_CONFIG_HOME/Orvanel"
printf '[Option]\nCurrentLanguage=German\n' >"$XDG_CONFIG_HOME/Orvanel/tarvex.ini"
start
import -window "$main" docs/main-window-german.png
popup_menu
shot_area 520x300+$((X - 10))+$((Y + H - 120)) popup-menu-german.png
close_menus
