#!/usr/bin/env bash
# tests/media/make-media.sh OUTDIR
#
# Generates the media that the tests play: one short clip per container and codec the
# player must handle, a longer clip for seeking, two three-minute files for resuming, clips with
# several audio and subtitle tracks, a broken and an empty file, and a samples/ folder for the
# self-test. Everything is synthetic (a moving test picture and a
# sine tone), small and quick to encode: the whole set takes a few seconds on 2 cores.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
# Build into a scratch folder and move it into place at the end, so an interrupted run
# never leaves a half-written file that looks finished.
work=$(mktemp -d "$out/.make-media.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/samples"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# picture SECONDS / tone SECONDS: the lavfi sources every clip starts from.
picture() { echo "testsrc2=size=320x240:rate=25:duration=$1"; }
tone() { echo "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=$1"; }

# video FILE SECONDS CODEC-OPTIONS...: a clip with a moving picture and a tone.
video() {
    local file=$1 seconds=$2
    shift 2
    ff -f lavfi -i "$(picture "$seconds")" -f lavfi -i "$(tone "$seconds")" \
        -pix_fmt yuv420p -g 25 "$@" -shortest "$file"
}

# audio FILE CODEC-OPTIONS...: a 3-second tone.
audio() {
    local file=$1
    shift
    ff -f lavfi -i "$(tone 3)" -ac 2 "$@" "$file"
}

h264=(-c:v libx264 -preset ultrafast -tune zerolatency -b:v 300k)

# Track clips: a flat picture (so the subtitle line can be read back from the screen) and the
# same line of subtitles once a second for all of its three minutes (libVLC shows a track chosen
# during playback from its next line on; three minutes outlast any wait for a line on a starved
# machine). Each audio track is a steady tone of its own, so the track
# that plays can be told by ear: Spanish 440 Hz, English 660 Hz.
track_seconds=180
srt() {
    local s
    for ((s = 0; s < track_seconds; s++)); do
        printf '%d\n00:%02d:%02d,000 --> 00:%02d:%02d,000\n%s\n\n' $((s + 1)) $((s / 60)) $((s % 60)) \
            $(((s + 1) / 60)) $(((s + 1) % 60)) "$2"
    done >"$work/$1"
}
srt spa.srt '¿Qué pasó, señor Núñez?'
srt eng.srt 'What happened, Mister Nunez?'
flat="color=c=0x203040:size=640x360:rate=25:duration=$track_seconds"
steady() { echo "sine=frequency=$1:sample_rate=48000:duration=$track_seconds"; }
# tracks CONTAINER-FILE INPUTS/MAPS/METADATA...: a three-minute clip of the flat picture.
tracks() {
    local file=$1
    shift
    # -t, not -shortest: the subtitle input is a single packet, the shortest stream of all.
    ff -f lavfi -i "$flat" "$@" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 \
        -t "$track_seconds" "$file"
}
aac=(-c:a aac -b:a 64k)
vorbis=(-c:a libvorbis -q:a 1)

jobs_failed=0
pids=()
run() { "$@" & pids+=($!); }

run video "$work/video.mp4" 3 "${h264[@]}" "${aac[@]}" -movflags +faststart
run video "$work/video.webm" 3 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 300k \
    -c:a libopus -b:a 48k
run video "$work/video.mkv" 3 "${h264[@]}" "${vorbis[@]}"
run video "$work/video.mov" 3 "${h264[@]}" "${aac[@]}"
run video "$work/video.avi" 3 -c:v mpeg4 -q:v 6 -c:a libmp3lame -b:a 64k
run video "$work/video.ogv" 3 -c:v libtheora -q:v 5 "${vorbis[@]}"
run video "$work/seek.mp4" 10 "${h264[@]}" "${aac[@]}" -movflags +faststart
# A minute of each: long enough to watch in full screen while the controls hide and return.
run video "$work/minute.mp4" 60 -c:v libx264 -preset ultrafast -tune zerolatency -b:v 250k \
    -c:a aac -b:a 32k -movflags +faststart
run ff -f lavfi -i "$(tone 60)" -ac 1 -c:a libmp3lame -b:a 32k "$work/minute.mp3"
run video "$work/samples/video.mp4" 6 "${h264[@]}" "${aac[@]}" -movflags +faststart
# Three minutes, for resuming (a file under a minute always starts from the beginning): a
# small, slow picture keeps the encoding quick.
run ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=180" -f lavfi -i "$(tone 180)" \
    -pix_fmt yuv420p -g 10 "${h264[@]}" -b:v 60k "${aac[@]}" -movflags +faststart -shortest \
    "$work/long.mp4"
run ff -f lavfi -i "$(tone 180)" -ac 2 -c:a libmp3lame -b:a 32k "$work/long.mp3"
# Spanish and English audio (with a title), Spanish and English subtitles, none of them
# shown by default.
run tracks "$work/tracks.mkv" -f lavfi -i "$(steady 440)" -f lavfi -i "$(steady 660)" \
    -i "$work/spa.srt" -i "$work/eng.srt" -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s \
    -c:a libvorbis -q:a 1 -c:s srt \
    -metadata:s:a:0 language=spa -metadata:s:a:1 language=eng -metadata:s:a:1 title=Comentarios \
    -metadata:s:s:0 language=spa -metadata:s:s:1 language=eng \
    -disposition:a:0 default -disposition:a:1 0 -disposition:s:0 0 -disposition:s:1 0
# English audio only, with the same two subtitle tracks.
run tracks "$work/english.mkv" -f lavfi -i "$(steady 660)" -i "$work/spa.srt" -i "$work/eng.srt" \
    -map 0:v -map 1:a -map 2:s -map 3:s -c:a libvorbis -q:a 1 -c:s srt \
    -metadata:s:a:0 language=eng -metadata:s:s:0 language=spa -metadata:s:s:1 language=eng \
    -disposition:s:0 0 -disposition:s:1 0
# Spanish audio whose file shows the English subtitles by default.
run tracks "$work/subdefault.mkv" -f lavfi -i "$(steady 440)" -i "$work/spa.srt" -i "$work/eng.srt" \
    -map 0:v -map 1:a -map 2:s -map 3:s -c:a libvorbis -q:a 1 -c:s srt \
    -metadata:s:a:0 language=spa -metadata:s:s:0 language=spa -metadata:s:s:1 language=eng \
    -disposition:s:0 0 -disposition:s:1 default
# English audio and no subtitles: subtitle files are put beside it.
run tracks "$work/english-plain.mkv" -f lavfi -i "$(steady 660)" -map 0:v -map 1:a \
    -c:a libvorbis -q:a 1 -metadata:s:a:0 language=eng
# One audio track of unknown language and one Spanish subtitle track.
run tracks "$work/tracks.mp4" -f lavfi -i "$(steady 440)" -i "$work/spa.srt" \
    -map 0:v -map 1:a -map 2:s "${aac[@]}" -c:s mov_text -metadata:s:s:0 language=spa \
    -movflags +faststart
run audio "$work/audio.mp3" -c:a libmp3lame -b:a 64k
run audio "$work/audio.flac" -c:a flac
run audio "$work/audio.ogg" "${vorbis[@]}"
run audio "$work/audio.wav" -c:a pcm_s16le
run audio "$work/audio.opus" -c:a libopus -b:a 48k
run audio "$work/audio.m4a" -c:a aac -b:a 64k -movflags +faststart

for pid in "${pids[@]}"; do wait "$pid" || jobs_failed=1; done
if [ $jobs_failed -ne 0 ]; then
    echo "make-media: ffmpeg failed" >&2
    exit 1
fi

# 4 KiB of fixed pseudo-random bytes (a Park-Miller sequence, so every build gets the
# same file): nothing any demuxer recognises.
LC_ALL=C awk 'BEGIN { x = 20240917
    for (i = 0; i < 4096; i++) { x = (x * 16807) % 2147483647; printf "%c", int(x / 256) % 256 } }' \
    >"$work/invalid.mp4"
: >"$work/empty.mp4"

for f in video.webm video.mkv video.mov video.avi video.ogv audio.mp3 audio.flac audio.ogg \
    audio.wav audio.opus audio.m4a invalid.mp4; do
    cp "$work/$f" "$work/samples/$f"
done

rm -f "$work/spa.srt" "$work/eng.srt"
rm -rf "$out/samples"
mv "$work"/* "$out/"
