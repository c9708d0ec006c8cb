#!/usr/bin/env bash
# tools/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Takes the screenshots of the README and the AppStream metainfo from the real program: in the
# headless rig (tools/rig.sh, started here when not inside one already), BUILD_DIR/quivera
# (default build/) plays clips made with ffmpeg, and once it has played a few seconds its main
# window at its opening size (the window's inside, without the rig's window manager frame) is
# cut from the screen and written, optimised, to OUT_DIR (default docs/screenshots/):
#   playing.png     a video playing, with the playlist beside it
#   subtitles.png   a film in English with the Spanish subtitles found beside it, shown
# A shot is a function below. Check each picture by eye before committing it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${QUIVERA_RIG_ID:-}" ]; then
    bash "$here/tools/install-deps.sh" screenshots
    exec bash "$here/tools/rig.sh" "$here/tools/screenshots.sh" "$@"
fi
build=$(realpath "${1:-$here/build}")
out=$(realpath -m "${2:-$here/docs/screenshots}")
[ -x "$build/quivera" ] || { echo "build first: $build/quivera is missing" >&2; exit 2; }
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/quivera-shots.XXXXXX")
program=""
cleanup() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        kill "$program"
        wait "$program" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() { # SECONDS COMMAND...: polls COMMAND every 0.1 s
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
mpris() { timeout 10 playerctl --player=quivera "$@" 2>/dev/null; }
main_window() { xdotool search --onlyvisible --pid "$program" --name '^Quivera$' 2>/dev/null | head -1; }
has_main_window() { [ -n "$(main_window)" ]; }
played_at_least() { # SECONDS: the current media is playing and past SECONDS
    [ "$(mpris status)" = Playing ] &&
        awk -v p="$(mpris position)" -v s="$1" 'BEGIN { exit !(p + 0 >= s) }'
}

# A sunset over hills, drawn once and moved frame by frame (the sun goes down behind them),
# with a little wind for sound. 10 frames a second keep three minutes quick to make.
make_sunset() { # FILE SECONDS
    local sky="geq=r='20+225*pow(Y/H,1.1)':g='30+115*pow(Y/H,1.3)':b='90-25*Y/H'"
    local far="H*0.62+55*sin(X/170+1)+28*sin(X/47)" near="H*0.82+30*sin(X/61)"
    ffmpeg -v error -y \
        -f lavfi -i "color=s=1280x720:d=1:r=1,format=rgb24,$sky,loop=-1:size=1,fps=10" \
        -f lavfi -i "color=s=150x150:d=1:r=1,format=rgba,geq=r=255:g=217:b=138:a='255*lt(hypot(X-75,Y-75),72)',loop=-1:size=1,fps=10" \
        -f lavfi -i "color=s=1280x720:d=1:r=1,format=rgba,geq=r='58-30*gt(Y,$near)':g='36-16*gt(Y,$near)':b='72-32*gt(Y,$near)':a='255*gt(Y,$far)',loop=-1:size=1,fps=10" \
        -f lavfi -i "anoisesrc=color=brown:amplitude=0.08:sample_rate=48000" \
        -filter_complex "[0][1]overlay=x=820:y='230+t*1.2'[lit];[lit][2]overlay=0:0,format=yuv420p[v]" \
        -map '[v]' -map 3 -t "$2" -c:v libx264 -preset veryfast -crf 26 -c:a aac -b:a 64k "$1"
}
make_tone() { # FILE SECONDS
    ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$2" \
        -c:a libmp3lame -b:a 64k "$1"
}
make_pattern() { # FILE SECONDS
    ffmpeg -v error -y -f lavfi -i "testsrc2=s=640x360:r=10:duration=$2" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p "$1"
}

# start FILE...: the program with these files, on the rig's screen; waits for its main window.
start() {
    XDG_CONFIG_HOME="$work/config" "$build/quivera" "$@" >"$work/program.log" 2>&1 &
    program=$!
    wait_for 60 has_main_window || { cat "$work/program.log" >&2; echo "no main window" >&2; exit 1; }
}

quit() {
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=""
}

# capture NAME: the main window as it is on screen, to OUT_DIR/NAME.png.
capture() {
    local window x y width height
    window=$(main_window)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    # Away from the window: no button shows the pointer over it.
    xdotool mousemove 0 0
    # Let a repaint after the activation reach the screen.
    sleep 0.5
    # xwininfo, not xdotool: xdotool adds the frame's offset to a reparented window's place.
    read -r x y width height < <(xwininfo -id "$window" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print x, y, w, h }')
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${width}x${height}+${x}+${y}" +repage -strip "$out/$1.png"
    optipng -quiet -o5 "$out/$1.png"
    echo "$out/$1.png: $(identify -format '%wx%h' "$out/$1.png"), $(stat -c %s "$out/$1.png") bytes"
}

shot_playing() {
    local media="$work/media"
    mkdir -p "$media"
    make_sunset "$media/Atardecer en la sierra.mp4" 194
    make_tone "$media/Nana para dormir.mp3" 151
    make_pattern "$media/Carta de ajuste de la tele.mp4" 42
    make_sunset "$media/Vuelta al pueblo en agosto.mp4" 15
    start "$media/Atardecer en la sierra.mp4" "$media/Nana para dormir.mp3" \
        "$media/Carta de ajuste de la tele.mp4" "$media/Vuelta al pueblo en agosto.mp4"
    wait_for 120 played_at_least 7 || { echo "the clip does not play" >&2; exit 1; }
    capture playing
    quit
}

# English audio and a Spanish subtitle file beside the video: the player shows it by itself.
shot_subtitles() {
    local media="$work/films"
    mkdir -p "$media"
    make_sunset "$work/sunset.mp4" 95
    ffmpeg -v error -y -i "$work/sunset.mp4" -map 0 -c copy -metadata:s:a:0 language=eng \
        "$media/La última tarde.mkv"
    printf '1\n00:00:00,500 --> 00:01:30,000\n¿Ves? El sol se esconde detrás de la sierra.\n' \
        >"$media/La última tarde.es.srt"
    make_tone "$media/Nana para dormir.mp3" 151
    start "$media/La última tarde.mkv" "$media/Nana para dormir.mp3"
    wait_for 120 played_at_least 7 || { echo "the film does not play" >&2; exit 1; }
    capture subtitles
    quit
}

shot_playing
shot_subtitles
