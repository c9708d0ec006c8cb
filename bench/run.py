#!/usr/bin/env python3
"""The benchmark suite: Quivera against the bare engine (the floor) and mpv, side by side.

Run inside the headless rig (make bench does: tools/rig.sh python3 bench/run.py ...). Every
figure is the median of --runs runs; the programs take turns within each round, so the
machine's load falls on all of them alike, and the table gives ratios to the floor measured in
the same rounds. How each figure is measured is written into the report (see METHOD below).
"""

import argparse
import datetime
import json
import os
import platform
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIDEO_SIZE = (821, 479)  # the player's video area at its default window size
PAUSE_AFTER = 3.0        # seconds of playback before the pause
LAUNCH_ROUNDS = 15       # launches are cheap and noisy: more rounds than the other figures
SETTLE = 2.0             # seconds between a change and the start of a CPU window
FAST_RATE = 2.0          # the speed of the "playing fast" figure
FAST_WINDOW = 8.0        # at most this CPU window at that speed: the clip lasts 15 s at 2×
TICK = os.sysconf("SC_CLK_TCK")


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


# --- CPU and memory of a process -------------------------------------------------------------

def proc_cpu(pid):
    """User + system seconds of the whole process (all threads, live and ended)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def thread_cpu(pid):
    """{thread name: CPU seconds} of the live threads, names made unique by their id."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return result
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        result[f"{name}#{tid}"] = (int(fields[11]) + int(fields[12])) / TICK
    return result


def own_thread_cpu(pid):
    """CPU seconds of the program's own live threads: the main thread and the toolkit's (Qt
    names its threads Q...), not the engine's (libVLC's threads carry the program's name or
    llvmpipe-N, threaded-ml)."""
    total = 0.0
    for name, seconds in thread_cpu(pid).items():
        comm, tid = name.rsplit("#", 1)
        if int(tid) == pid or comm.startswith("Q") or comm in ("gmain", "gdbus"):
            total += seconds
    return total


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def perf_works():
    try:
        out = subprocess.run(["perf", "stat", "-x,", "-e", "task-clock", "true"],
                             capture_output=True, text=True, timeout=20)
        return out.returncode == 0 and "task-clock" in out.stderr
    except (OSError, subprocess.TimeoutExpired):
        return False


def perf_hardware():
    try:
        out = subprocess.run(["perf", "stat", "-x,", "-e", "instructions", "true"],
                             capture_output=True, text=True, timeout=20)
        return out.returncode == 0 and "not supported" not in out.stderr
    except (OSError, subprocess.TimeoutExpired):
        return False


class CpuWindow:
    """CPU of some processes over the next `seconds`: perf stat's task-clock where perf works
    (nanoseconds, threads that start or end meanwhile included), /proc ticks otherwise. Also
    the threads that used most of it, from /proc."""

    def __init__(self, pids, seconds, use_perf):
        self.pids, self.seconds, self.use_perf = pids, seconds, use_perf

    def measure(self):
        before = {pid: proc_cpu(pid) for pid in self.pids}
        threads_before = thread_cpu(self.pids[0])
        perfs = {}
        if self.use_perf:
            for pid in self.pids:
                perfs[pid] = subprocess.Popen(
                    ["perf", "stat", "-x,", "-e", "task-clock", "-p", str(pid), "--", "sleep",
                     str(self.seconds)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                    text=True)
            for p in perfs.values():
                p.wait()
        else:
            time.sleep(self.seconds)
        result = {}
        for pid in self.pids:
            seconds = None
            if pid in perfs:
                for line in perfs[pid].stderr.read().splitlines():
                    parts = line.split(",")
                    if len(parts) > 2 and parts[2].startswith("task-clock"):
                        try:
                            seconds = float(parts[0]) / 1000
                        except ValueError:
                            pass
            if seconds is None:
                seconds = proc_cpu(pid) - before[pid]
            result[pid] = 100 * seconds / self.seconds  # percent of one core
        threads_after = thread_cpu(self.pids[0])
        busiest = sorted(((threads_after[t] - threads_before.get(t, 0), t) for t in threads_after),
                         reverse=True)[:6]
        return result, [(t, round(100 * s / self.seconds, 2)) for s, t in busiest if s > 0]


# --- Sound server: a stream appears when playback starts and goes when the media ends --------

class SinkInputs:
    def __init__(self):
        self.events = queue.Queue()
        self.proc = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pattern = re.compile(r"Event '(new|remove)' on sink-input #(\d+)")
        for line in self.proc.stdout:
            m = pattern.search(line)
            if m:
                self.events.put((m.group(1), time.monotonic()))

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def wait(self, kind, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                event, at = self.events.get(timeout=left)
            except queue.Empty:
                return None
            if event == kind:
                return at

    @staticmethod
    def corked():
        out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True)
        states = re.findall(r"Corked: (\w+)", out.stdout)
        return bool(states) and all(s == "yes" for s in states)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


# --- One program under the screen probe --------------------------------------------------------

class Probed:
    """A program started by bench_probe, with the lines it and the probe print."""

    def __init__(self, build, argv, window_only=False):
        self.lines = queue.Queue()
        self.history = []
        probe = [os.path.join(build, "bench/probe/bench_probe")]
        if window_only:
            probe.append("--window-only")
        self.proc = subprocess.Popen(probe + ["--"] + argv,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = int(self.wait_for("pid", 30)[0])

    def _read(self):
        for line in self.proc.stdout:
            if line.split():
                self.lines.put(line.split())
        self.lines.put(["eof"])

    def wait_for(self, name, timeout):
        """The values of the first line that starts with the words of `name`, or None."""
        words = name.split()
        deadline = time.monotonic() + timeout
        checked = 0
        while True:
            for parts in self.history[checked:]:
                if parts[:len(words)] == words:
                    return parts[len(words):]
            checked = len(self.history)
            if self.history and self.history[-1] == ["eof"]:
                return None
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                self.history.append(self.lines.get(timeout=left))
            except queue.Empty:
                return None

    def alive(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def window(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True)
        ids = out.stdout.split()
        return ids[0] if ids else None

    def key(self, key):
        window = self.window()
        if window:
            subprocess.run(["xdotool", "windowactivate", "--sync", window],
                           capture_output=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True,
                       timeout=10)

    def stop(self):
        """Ends the program (TERM, then KILL) and answers the probe's exit line."""
        if self.alive():
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        exit_line = self.wait_for("exit", 10)
        if exit_line is None and self.alive():
            os.kill(self.pid, signal.SIGKILL)
            exit_line = self.wait_for("exit", 10)
        self.proc.wait(timeout=10)
        return exit_line


# --- The programs ----------------------------------------------------------------------------

class Programs:
    def __init__(self, build, media, big_list):
        self.build = build
        self.media = media
        self.big_list = big_list
        self.mpv = shutil.which("mpv")
        self.other = None

    def argv(self, name, mode="play"):
        clip = os.path.join(self.media, "clip.mp4")
        w, h = VIDEO_SIZE
        floor = [os.path.join(self.build, "bench/floor/bench_floor"), "--size", f"{w}x{h}"]
        quivera = [os.path.join(self.build, "quivera")]
        if name == "floor":
            if mode == "idle":
                return floor + ["--idle"]
            if mode == "pause":
                return floor + ["--pause-after", str(PAUSE_AFTER), clip]
            if mode == "fast":
                return floor + ["--stay", "--rate", str(FAST_RATE), clip]
            return floor + ["--stay", clip]
        if name == "quivera":
            # Fast: the speed is set over MPRIS once the picture shows (Suite.fast).
            return quivera + ([] if mode == "idle" else [clip])
        if name == "qtfloor":
            rate = ["--rate", str(FAST_RATE)] if mode == "fast" else []
            return [os.path.join(self.build, "bench/qtfloor/bench_qtfloor"), "--size", f"{w}x{h}"] \
                + rate + [clip]
        if name == "other":
            return [self.other] + ([] if mode == "idle" else [clip])
        if name == "floor-subs":
            return floor + ["--stay", os.path.join(self.media, "subs", "clip.mp4")]
        if name == "quivera-subs":
            return quivera + [os.path.join(self.media, "subs", "clip.mp4")]
        if name == "quivera10k":
            return quivera + self.big_list
        if name == "mpv":
            # Its defaults, in a window of the same size. It quits at the end of the clip.
            return [self.mpv, f"--geometry={w}x{h}"] + ([] if mode == "idle" else [clip])
        raise ValueError(name)


def make_media(build, media):
    """The 30 s 1080p30 H.264 + AAC clip (a moving test picture with a violet band that the
    screen probe looks for) and 10,000 list entries: the clip, then empty files."""
    os.makedirs(media, exist_ok=True)
    clip = os.path.join(media, "clip.mp4")
    if not os.path.exists(clip):
        log("bench: generating the 1080p clip (about 30 s)")
        tmp = clip + ".part.mp4"
        subprocess.run(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
             "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30,"
             "drawbox=x=0:y=ih*0.45:w=iw:h=ih*0.1:color=0x8000FF:t=fill",
             "-f", "lavfi", "-i", "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=30",
             "-ac", "2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             "-g", "60", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", "-shortest",
             tmp], check=True)
        os.replace(tmp, clip)
    # The same clip with a subtitle file of its name beside it, a new line every second: libVLC
    # loads it by itself and shows it, in the floor as in the player.
    subs = os.path.join(media, "subs")
    os.makedirs(subs, exist_ok=True)
    if not os.path.exists(os.path.join(subs, "clip.mp4")):
        try:
            os.link(clip, os.path.join(subs, "clip.mp4"))
        except OSError:
            shutil.copyfile(clip, os.path.join(subs, "clip.mp4"))
    with open(os.path.join(subs, "clip.srt"), "w", encoding="utf-8") as f:
        for second in range(30):
            f.write(f"{second + 1}\n00:00:{second:02d},000 --> 00:00:{second + 1:02d},000\n"
                    f"Línea {second + 1}: ¿Qué pasó, señor Núñez?\n\n")
    entries = os.path.join(media, "entries")
    os.makedirs(entries, exist_ok=True)
    types = ["mp3", "flac", "mp4", "mkv", "webm", "ogg", "wav", "m4a", "opus", "mov"]
    big = [clip]
    for i in range(1, 10000):
        path = os.path.join(entries, f"pista {i:05d}.{types[i % 10]}")
        if not os.path.exists(path):
            open(path, "w").close()
        big.append(path)
    return big


def set_mpris_rate(rate):
    """Sets Quivera's speed through MPRIS, and waits until it reads back."""
    name = "org.mpris.MediaPlayer2.quivera"
    path = "/org/mpris/MediaPlayer2"
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", path,
                        "org.freedesktop.DBus.Properties.Set",
                        "string:org.mpris.MediaPlayer2.Player", "string:Rate",
                        f"variant:double:{rate}"], capture_output=True, timeout=10)
        out = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", path,
                              "org.freedesktop.DBus.Properties.Get",
                              "string:org.mpris.MediaPlayer2.Player", "string:Rate"],
                             capture_output=True, text=True, timeout=10).stdout
        if re.search(rf"double {rate:g}\b", out):
            return True
        time.sleep(0.1)
    return False


def xserver_pid():
    """The X server of $DISPLAY: the process id in its lock file, else the rig's only Xvfb."""
    display = re.match(r"^:(\d+)", os.environ.get("DISPLAY", ""))
    if display:
        try:
            with open(f"/tmp/.X{display.group(1)}-lock") as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            pass
    marker = "QUIVERA_RIG_ID=" + os.environ.get("QUIVERA_RIG_ID", "")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() != "Xvfb":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    return None


# --- The measurements ------------------------------------------------------------------------

class Suite:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.media = os.path.join(self.build, "bench-media")
        self.use_perf = perf_works()
        self.xserver = xserver_pid()
        self.sinks = SinkInputs()
        self.results = {}  # figure -> program -> [values]
        self.rounds = {}   # figure -> program -> [the round of each value]
        self.round = 0
        self.threads = {}  # figure -> program -> busiest threads of the last run
        self.notes = []

    def record(self, figure, program, value):
        self.results.setdefault(figure, {}).setdefault(program, []).append(value)
        self.rounds.setdefault(figure, {}).setdefault(program, []).append(self.round)

    def window_cpu(self, figure, program, run, seconds=None):
        pids = [run.pid] + ([self.xserver] if self.xserver else [])
        cpu, busiest = CpuWindow(pids, seconds or self.args.window, self.use_perf).measure()
        self.record(figure, program, cpu[run.pid])
        if self.xserver:
            self.record(figure + " (X server)", program, cpu[self.xserver])
        self.threads.setdefault(figure, {})[program] = busiest

    def play(self, program, after_end):
        """Launch with the clip, to first picture, to the end of the stream; then optionally
        the CPU of the next seconds with nothing playing."""
        self.sinks.drain()
        run = Probed(self.build, self.programs.argv(program))
        try:
            # The launch figure has rounds of its own (launch_rounds): more of them, cheaply.
            run.wait_for("picture", 60)
            if self.sinks.wait("new", 60) is None:
                self.notes.append(f"{program}: no audio stream appeared")
                return
            if self.sinks.wait("remove", 90) is None:
                self.notes.append(f"{program}: the stream never ended")
                return
            if run.alive():
                self.record("CPU to play the clip (s)", program, proc_cpu(run.pid))
                if program != "mpv":
                    self.record("own threads' CPU to play the clip (s)", program,
                                own_thread_cpu(run.pid))
                self.record("peak RSS (MiB)", program, peak_rss_kib(run.pid) / 1024)
            else:  # mpv quits at the end: its figures come from its exit
                exit_line = run.wait_for("exit", 20)
                if exit_line:
                    self.record("CPU to play the clip (s)", program,
                                (float(exit_line[1]) + float(exit_line[2])) / 1000)
                    self.record("peak RSS (MiB)", program, int(exit_line[3]) / 1024)
            if after_end:
                time.sleep(SETTLE)
                self.window_cpu("CPU after the end (% of a core)", program, run)
        finally:
            run.stop()

    def play_subtitled(self, program):
        """The clip with its subtitle file shown, launch to the end of the stream."""
        self.sinks.drain()
        run = Probed(self.build, self.programs.argv(program + "-subs"))
        try:
            run.wait_for("picture", 60)
            if self.sinks.wait("new", 60) is None or self.sinks.wait("remove", 90) is None:
                self.notes.append(f"{program} with subtitles: the stream did not play through")
                return
            if run.alive():
                self.record("CPU to play the clip with subtitles shown (s)", program,
                            proc_cpu(run.pid))
        finally:
            run.stop()

    def subtitles_only(self):
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        self.warm_up(["floor-subs", "quivera-subs"])
        # The clip without subtitles in the same rounds: the ratio the machine gives today.
        for round_ in range(self.args.runs):
            self.round = round_
            pair = ["floor", "quivera"] if round_ % 2 == 0 else ["quivera", "floor"]
            for program in pair:
                self.play_subtitled(program)
            for program in pair:
                self.play(program, after_end=False)
        for figure in ["CPU to play the clip with subtitles shown (s)", "CPU to play the clip (s)"]:
            print(figure)
            for program in ["floor", "quivera"]:
                values = self.results.get(figure, {}).get(program, [])
                print(f"  {program:8} median {fmt(median(values), figure)}: "
                      f"{' '.join(fmt(v, figure) for v in values)}")
            ratio = paired_ratio(self, figure, "quivera") if figure in self.results else None
            print(f"  quivera / floor: median of the rounds {ratio:.3f}×" if ratio else
                  "  no ratio")
        for note in self.notes:
            print(note)

    def pause(self, program):
        run = Probed(self.build, self.programs.argv(program, "pause"))
        try:
            if run.wait_for("picture", 60) is None:
                self.notes.append(f"{program}: no picture before the pause")
                return
            if program == "floor":
                run.wait_for("floor paused", 30)
            else:
                time.sleep(PAUSE_AFTER)
                run.key("space")
            time.sleep(SETTLE)
            if not self.sinks.corked():
                self.notes.append(f"{program}: not paused after Space")
                return
            self.window_cpu("CPU while paused (% of a core)", program, run)
        finally:
            run.stop()

    def fast(self, program):
        """The CPU while the clip plays at FAST_RATE: the floors play at that speed from the
        start, Quivera is set to it over MPRIS (as a desktop's media controls would) once its
        picture shows."""
        self.sinks.drain()
        run = Probed(self.build, self.programs.argv(program, "fast"))
        try:
            if run.wait_for("picture", 60) is None:
                self.notes.append(f"{program}: no picture to play fast")
                return
            if program == "quivera" and not set_mpris_rate(FAST_RATE):
                self.notes.append(f"{program}: the speed could not be set over MPRIS")
                return
            time.sleep(SETTLE)
            self.sinks.drain()
            seconds = min(self.args.window, FAST_WINDOW)
            own_before = own_thread_cpu(run.pid)
            self.window_cpu(FAST_FIGURE, program, run, seconds)
            self.record(FAST_OWN_FIGURE, program,
                        100 * (own_thread_cpu(run.pid) - own_before) / seconds)
            if self.sinks.wait("remove", 0.1) is not None:
                self.notes.append(f"{program}: the clip ended inside the 2× window")
        finally:
            run.stop()

    def fast_only(self):
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        names = ["floor", "qtfloor", "quivera"]
        self.warm_up(names)
        for round_ in range(self.args.runs):
            self.round = round_
            shift = round_ % len(names)
            for program in names[shift:] + names[:shift]:
                self.fast(program)
        values = self.results.get(FAST_FIGURE, {})
        own = self.results.get(FAST_OWN_FIGURE, {})
        for program in names:
            print(f"{program:8} median {fmt(median(values.get(program, [])), '%')} % of a core: "
                  f"{' '.join(fmt(v, '%') for v in values.get(program, []))}; own threads "
                  f"{fmt(median(own.get(program, [])), '%')}")
            if program != "floor" and values.get(program):
                print(f"{program:8} / floor: median of the rounds "
                      f"{paired_ratio(self, FAST_FIGURE, program):.3f}×")
        xserver = self.results.get(FAST_FIGURE + " (X server)", {})
        if xserver:
            print("X server: " + ", ".join(f"{p} {fmt(median(v), '%')}" for p, v in xserver.items()))
        for program, busiest in self.threads.get(FAST_FIGURE, {}).items():
            print(f"{program:8} busiest threads: "
                  + ", ".join(f"{name.split('#')[0]} {share}" for name, share in busiest))
        for note in self.notes:
            print(f"note: {note}")

    def idle(self, program):
        run = Probed(self.build, self.programs.argv(program, "idle"), window_only=True)
        try:
            if run.wait_for("window", 60) is None:
                self.notes.append(f"{program}: no window")
                return
            time.sleep(SETTLE + 1)
            self.window_cpu("CPU idle, nothing loaded (% of a core)", program, run)
        finally:
            run.stop()

    def launch(self, program):
        """Launch to first picture, then stop."""
        run = Probed(self.build, self.programs.argv(program))
        try:
            picture = run.wait_for("picture", 60)
            if picture is not None:
                self.record("launch to first picture (ms)", program, float(picture[0]))
        finally:
            run.stop()

    def launch_rounds(self, rounds, names):
        """Launch to first picture, `rounds` times each; the programs take turns in a different
        order each round (what comes first in a round may fare differently)."""
        for round_ in range(rounds):
            self.round = round_
            shift = round_ % len(names)
            for program in names[shift:] + names[:shift]:
                self.launch(program)

    def launch_only(self):
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        names = ["floor", "qtfloor", "quivera"]
        if self.args.compare:
            self.programs.other = os.path.join(os.path.abspath(self.args.compare), "quivera")
            names.append("other")
        self.warm_up(names)
        self.launch_rounds(self.args.runs, names)
        figure = "launch to first picture (ms)"
        floor = self.results[figure].get("floor", [])
        for program in names:
            values = self.results[figure].get(program, [])
            print(f"{program:8} median {median(values):.0f} ms: "
                  f"{' '.join(f'{v:.0f}' for v in values)}")
            if program != "floor":
                pairs = [v - f for v, f in zip(values, floor)]
                print(f"{program:8} - floor: median of the rounds {median(pairs):+.0f} ms")

    def play_only(self):
        """Only the CPU to play the clip, floor and Quivera (and --compare's build) in turns,
        printed: a change that may cost CPU while playing, checked in minutes."""
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        names = ["floor", "quivera"]
        if self.args.compare:
            self.programs.other = os.path.join(os.path.abspath(self.args.compare), "quivera")
            names.append("other")
        self.warm_up(names)
        for round_ in range(self.args.runs):
            self.round = round_
            shift = round_ % len(names)
            for program in names[shift:] + names[:shift]:
                self.play(program, after_end=False)
        figure = "CPU to play the clip (s)"
        floor = self.results.get(figure, {}).get("floor", [])
        for program in names:
            values = self.results.get(figure, {}).get(program, [])
            if not values:
                print(f"{program:8} no figure")
                continue
            print(f"{program:8} median {median(values):.2f} s: "
                  f"{' '.join(f'{v:.2f}' for v in values)}")
            if program != "floor" and floor:
                ratio = paired_ratio(self, figure, program)
                print(f"{program:8} / floor: median of the rounds {ratio:.3f}")
        for note in self.notes:
            print(note)

    def after_end_only(self):
        """Only the CPU once the clip has ended, floor and Quivera in turns, printed: the
        after-the-end figure again without the whole suite."""
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        names = ["floor", "quivera"]
        self.warm_up(names)
        for round_ in range(self.args.runs):
            self.round = round_
            for program in names if round_ % 2 == 0 else names[::-1]:
                self.play(program, after_end=True)
        figure = "CPU after the end (% of a core)"
        for program in names:
            values = self.results.get(figure, {}).get(program, [])
            print(f"{program:8} median {median(values):.2f} %: "
                  f"{' '.join(f'{v:.2f}' for v in values)}" if values else f"{program:8} no figure")
        for note in self.notes:
            print(note)

    def warm_up(self, programs):
        """One unmeasured start of each program: the first GL program in a fresh rig compiles
        llvmpipe's shaders into Mesa's disk cache, and the first start reads the libraries
        from disk. Users start a player many times; the figures are for those starts."""
        log("bench: warming up")
        for program in programs:
            run = Probed(self.build, self.programs.argv(program))
            try:
                run.wait_for("picture", 60)
                time.sleep(1)
            finally:
                run.stop()

    def self_test(self):
        samples = os.path.join(self.build, "test-media", "samples")
        with tempfile.TemporaryDirectory() as tmp:
            report = os.path.join(tmp, "report.json")
            start = time.monotonic()
            proc = subprocess.run([os.path.join(self.build, "quivera"), "--self-test", samples,
                                   report], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=600)
            wall = time.monotonic() - start
            passed = False
            try:
                with open(report) as f:
                    passed = json.load(f).get("allPassed") is True
            except (OSError, ValueError):
                pass
            if proc.returncode == 0 and passed:
                self.record("self-test wall time (s)", "quivera", wall)
            else:
                self.notes.append(f"self-test: exit {proc.returncode}, allPassed {passed}")

    def playlist_bench(self):
        out = subprocess.run([os.path.join(self.build, "bench/playlist/bench_playlist")],
                             capture_output=True, text=True, timeout=900).stdout
        for line in out.splitlines():
            if line.startswith("result "):
                _, figure, value = line.split(" ", 2)
                self.record(figure.replace("_", " "), "quivera10k", float(value))

    # --- The main thread's event-loop gaps (bench/gaps), this build and optionally another ---

    def gaps_bench(self):
        """Each scenario of bench_gaps in turn, this build and the --gaps-before build taking
        turns (who goes first alternates), so a load that comes and goes falls on both."""
        builds = [("after", self.build)]
        if self.args.gaps_before:
            builds.append(("before", os.path.abspath(self.args.gaps_before)))
        for _, build in builds:
            program = os.path.join(build, "bench/gaps/bench_gaps")
            if not os.access(program, os.X_OK):
                sys.exit(f"bench: {program} is missing (cmake --build {build} --target bench_gaps)")
        media = os.path.join(self.build, "bench-media", "gaps")
        runs = self.args.gaps_runs or self.args.runs
        self.gaps = {}        # label -> scenario -> [run lines]
        self.gap_loads = []   # load average before each program run
        started = time.monotonic()
        scenarios = self.args.gaps_scenarios.split(",") if self.args.gaps_scenarios else GAP_SCENARIOS
        for i, scenario in enumerate(s for s in GAP_SCENARIOS if s in scenarios):
            order = builds if i % 2 == 0 else list(reversed(builds))
            for label, build in order:
                log(f"bench: gaps, {scenario}, {label}")
                self.gap_loads.append(os.getloadavg()[0])
                argv = [os.path.join(build, "bench/gaps/bench_gaps"), "--only", scenario,
                        "--runs", str(runs), "--switch-runs", str(self.args.gaps_switch_runs or runs),
                        "--media", media]
                try:
                    out = subprocess.run(argv, capture_output=True, text=True, timeout=3600)
                except subprocess.TimeoutExpired:
                    self.notes.append(f"gaps: {scenario} ({label}) did not finish in an hour")
                    continue
                lines = []
                for text in out.stdout.splitlines():
                    try:
                        line = json.loads(text)
                    except ValueError:
                        continue
                    if not line.get("summary"):
                        lines.append(line)
                if out.returncode != 0 or not lines:
                    self.notes.append(f"gaps: {scenario} ({label}) exited {out.returncode}: "
                                      f"{out.stderr.strip()[-300:]}")
                for line in lines:
                    if line.get("late"):
                        self.notes.append(f"gaps: {scenario} ({label}) run {line.get('run')}: "
                                          "the media ended before the call could be made")
                    if line.get("error"):
                        self.notes.append(f"gaps: {scenario} ({label}) run {line.get('run')}: "
                                          f"{line['error'][-200:]}")
                self.gaps.setdefault(label, {})[scenario] = lines
        self.gap_loads.append(os.getloadavg()[0])
        self.gaps_facts = {
            "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
            "minutes": (time.monotonic() - started) / 60,
            "runs": runs,
            "switch_runs": self.args.gaps_switch_runs or runs,
            "commits": {label: build_commit(build) for label, build in builds},
        }
        with open(os.path.join(self.build, "bench-gaps.json"), "w") as f:
            json.dump({"gaps": self.gaps, "loads": self.gap_loads, "facts": self.gaps_facts}, f,
                      indent=1)

    def gaps_from(self, path):
        """The figures of an earlier gaps run (BUILD/bench-gaps.json), for the report again."""
        with open(path) as f:
            saved = json.load(f)
        self.gaps, self.gap_loads, self.gaps_facts = saved["gaps"], saved["loads"], saved["facts"]

    def run(self):
        self.big_list = make_media(self.build, self.media)
        self.programs = Programs(self.build, self.media, self.big_list)
        peers = ["mpv"] if self.programs.mpv else []
        if not peers:
            self.notes.append("mpv is not installed: no peer column")
        started = time.monotonic()
        self.warm_up(["floor", "qtfloor", "quivera"] + peers)
        for round_ in range(self.args.runs):
            self.round = round_
            log(f"bench: round {round_ + 1} of {self.args.runs}")
            # Who goes first alternates: a load that comes and goes then falls on both.
            pair = ["floor", "quivera"] if round_ % 2 == 0 else ["quivera", "floor"]
            for program in pair:
                self.play(program, after_end=True)
            for program in pair:
                self.play_subtitled(program)
            self.play("qtfloor", after_end=False)
            self.play("quivera10k", after_end=False)
            for program in peers:
                self.play(program, after_end=False)
            for program in pair + peers:
                self.pause(program)
            for program in pair + ["qtfloor"]:
                self.fast(program)
            # libVLC with nothing loaded does nothing at all: once is enough for the floor.
            for program in (pair if round_ == 0 else ["quivera"]):
                self.idle(program)
            self.self_test()
            log(f"bench: {time.monotonic() - started:.0f} s so far")
        log(f"bench: launch to first picture, {LAUNCH_ROUNDS} rounds")
        self.launch_rounds(LAUNCH_ROUNDS, ["floor", "qtfloor", "quivera"])
        log("bench: playlist figures")
        self.playlist_bench()
        log("bench: main-thread gaps")
        self.gaps_bench()
        self.sinks.close()
        self.elapsed = time.monotonic() - started


# --- The report ------------------------------------------------------------------------------

FAST_FIGURE = f"CPU while playing at {FAST_RATE:g}× (% of a core)"
FAST_OWN_FIGURE = f"own threads' CPU while playing at {FAST_RATE:g}× (% of a core)"

FIGURES = [
    ("CPU to play the clip (s)", ["quivera", "quivera10k", "qtfloor"], "ratio"),
    ("CPU to play the clip with subtitles shown (s)", ["quivera"], "ratio"),
    ("own threads' CPU to play the clip (s)", ["quivera", "quivera10k"], "diff"),
    (FAST_FIGURE, ["quivera", "qtfloor"], "ratio"),
    (FAST_OWN_FIGURE, ["quivera"], "diff"),
    ("CPU while paused (% of a core)", ["quivera"], "diff"),
    ("CPU after the end (% of a core)", ["quivera"], None),
    ("CPU idle, nothing loaded (% of a core)", ["quivera"], None),
    ("launch to first picture (ms)", ["quivera", "qtfloor"], "diff"),
    ("peak RSS (MiB)", ["quivera", "quivera10k", "qtfloor"], "diff"),
    ("self-test wall time (s)", ["quivera"], None),
    ("add 10000 files ms", ["quivera10k"], None),
    ("refresh with repaint ms", ["quivera10k"], None),
]

TARGETS = {
    ("CPU to play the clip (s)", "quivera"): ("≤ 1.03× floor", lambda q, f: q <= 1.03 * f),
    ("CPU to play the clip (s)", "quivera10k"): ("≤ 1.03× floor", lambda q, f: q <= 1.03 * f),
    (FAST_FIGURE, "quivera"): ("≤ 1.03× floor", lambda q, f: q <= 1.03 * f),
    ("CPU to play the clip with subtitles shown (s)", "quivera"):
        ("≤ 1.03× floor", lambda q, f: q <= 1.03 * f),
    ("CPU while paused (% of a core)", "quivera"):
        ("≤ floor + 0.5", lambda q, f: q <= f + 0.5),
    ("CPU after the end (% of a core)", "quivera"): ("< 0.3", lambda q, f: q < 0.3),
    ("CPU idle, nothing loaded (% of a core)", "quivera"): ("< 0.3", lambda q, f: q < 0.3),
    ("launch to first picture (ms)", "quivera"): ("≤ floor + 100", lambda q, f: q <= f + 100),
    ("peak RSS (MiB)", "quivera"): ("≤ floor + 25", lambda q, f: q <= f + 25),
    ("peak RSS (MiB)", "quivera10k"): ("≤ floor + 25", lambda q, f: q <= f + 25),
}

LABELS = {
    "own threads' CPU to play the clip (s)": "of which the program's own threads (main "
                                             "thread, toolkit threads) (s)",
    FAST_OWN_FIGURE: "of which the program's own threads (% of a core)",
    "quivera": "Quivera",
    "quivera10k": "Quivera, 10,000 entries",
    "qtfloor": "toolkit floor (Qt window + libVLC)",
    "add 10000 files ms": "add 10,000 files, window update included (ms)",
    "refresh with repaint ms": "main-thread CPU of one store refresh and its repaint "
                               "while playing, 10,000 entries (ms)",
}


def median(values):
    return statistics.median(values) if values else None


def paired_ratio(suite, figure, program):
    """Median over the rounds of program / floor within the same round."""
    values = dict(zip(suite.rounds[figure].get(program, []), suite.results[figure].get(program, [])))
    floor = dict(zip(suite.rounds[figure].get("floor", []), suite.results[figure].get("floor", [])))
    ratios = [values[r] / floor[r] for r in values if r in floor and floor[r] > 0]
    return median(ratios)


# What the player itself adds to the smallest Qt program that plays the same way: the window,
# its texts and icons, the store. Paired by rounds, so a load that comes and goes cancels out.
TOOLKIT_TARGETS = [
    ("launch to first picture (ms)", 30),
    ("peak RSS (MiB)", 8),
]


def paired_difference(suite, figure, program, base):
    """Median over the rounds of program − base within the same round."""
    values = dict(zip(suite.rounds[figure].get(program, []), suite.results[figure].get(program, [])))
    others = dict(zip(suite.rounds[figure].get(base, []), suite.results[figure].get(base, [])))
    return median([values[r] - others[r] for r in values if r in others])


def toolkit_floor_rows(suite):
    rows = []
    for figure, limit in TOOLKIT_TARGETS:
        by_program = suite.results.get(figure, {})
        quivera, qtfloor = median(by_program.get("quivera", [])), median(by_program.get("qtfloor", []))
        pairs = paired_difference(suite, figure, "quivera", "qtfloor") \
            if figure in suite.rounds else None
        if quivera is None or qtfloor is None or pairs is None:
            continue
        met = "met" if pairs <= limit else "**missed**"
        sign = "+" if pairs >= 0 else "−"
        rows.append(f"| {LABELS.get(figure, figure)} | {fmt(quivera, figure)} | "
                    f"{fmt(qtfloor, figure)} | {sign}{abs(pairs):.1f} | "
                    f"≤ +{limit}: {met} |")
    return rows


def fmt(value, figure):
    if value is None:
        return "—"
    if "ms" in figure and "CPU" not in figure or figure.endswith("(ms)"):
        return f"{value:.0f}" if value >= 10 else f"{value:.3f}"
    if "%" in figure:
        return f"{value:.2f}"
    return f"{value:.1f}"


def git(*args):
    try:
        return subprocess.run(["git", "-C", SOURCE] + list(args), capture_output=True,
                              text=True).stdout.strip()
    except OSError:
        return ""


def machine():
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    with open("/proc/meminfo") as f:
        mem = int(f.readline().split()[1]) // 1024
    return f"{cpu}, {os.cpu_count()} cores, {mem // 1024} GiB, Linux {platform.release()}"


def versions():
    def first(cmd):
        try:
            return subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]
        except (OSError, IndexError):
            return "?"
    vlc = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libvlc5"],
                         capture_output=True, text=True).stdout
    mpv = first(["mpv", "--version"]) if shutil.which("mpv") else "not installed"
    return f"libVLC {vlc or '?'}; {mpv}"


# --- The gaps report --------------------------------------------------------------------------

GAP_SCENARIOS = ["reference", "next-mp3", "next-flac", "next-video", "stop-mp3", "stop-flac",
                 "stop-video", "reference-switch", "switch", "quit", "handover"]
GAP_LABELS = {
    "reference": "video playing, no command (the machine's own share)",
    "next-mp3": "`next` in the last 0.5 s of an MP3",
    "next-flac": "`next` in the last 0.5 s of a FLAC",
    "next-video": "`next` in the last 0.5 s of a video",
    "stop-mp3": "`stop` in the last 0.5 s of an MP3",
    "stop-flac": "`stop` in the last 0.5 s of a FLAC",
    "stop-video": "`stop` in the last 0.5 s of a video",
    "reference-switch": "video playing, no command, 50 s: as long as the switching (the "
                        "machine's own share over that time)",
    "switch": "a switch every 0.5 s, 100 switches",
    "quit": "quit while a stop drains (MP3, last 0.5 s)",
    "handover": "hand-over of 100 files by a second start, during playback",
}
GAPS_HEADING = "## Main-thread event-loop gaps"
# Frames of the benchmark itself, not of the program, in a sampled stack.
BENCH_FRAMES = ("(anonymous namespace)", "nearEnd(", "switching(", "handOver(", "quitChild(",
                "playingReference(", "playWithoutCommands(", "quitWhileDraining(", "main [",
                "_start [", "std::", "GapMeter")


def gap_values(lines, key):
    return [line[key] for line in lines if isinstance(line.get(key), (int, float))
            and line[key] >= 0]


def gap_cell(values, how):
    if not values:
        return "—"
    value = max(values) if how == "max" else statistics.median(values)
    return f"{value:.0f}" if value >= 10 else f"{value:.1f}"


def with_first_own(lines):
    """The runs with first_own: the gap holding the call, less its wait for a CPU."""
    result = []
    for line in lines:
        line = dict(line)
        if isinstance(line.get("first_ms"), (int, float)):
            line["first_own"] = line["first_ms"] - line.get("first_cpu_wait_ms", 0)
        result.append(line)
    return result


def describe_gap(run, prefix):
    ms = {"longest": run["longest_ms"], "first": run.get("first_ms", 0),
          "own": run["own_ms"] + run.get("own_cpu_wait_ms", 0)}[prefix]
    cpu = run.get(f"{prefix}_cpu_ms", 0)
    wait = run.get(f"{prefix}_cpu_wait_ms", 0)
    blocked = max(ms - cpu - wait, 0)
    stack = run.get(f"{prefix}_stack") or (run.get("longest_stack") if run.get(f"{prefix}_at_ms")
                                           == run.get("longest_at_ms") else None)
    size = (f"{ms - wait:.0f} ms without the wait for a CPU ({ms:.0f} ms in all, "
            if prefix == "own" else f"{ms:.0f} ms (")
    return (f"{size}run {run.get('run')}, {run.get(f'{prefix}_at_ms', 0):.0f} ms after the "
            f"start, load {run.get('load', 0):.1f}): on a CPU {cpu:.0f} ms, waiting for a CPU "
            f"{wait:.0f} ms, neither {blocked:.0f} ms; "
            + (f"state {run[f'{prefix}_state']}; " if run.get(f"{prefix}_state") else "")
            + stack_summary(stack or []))


def short_name(frame):
    """A frame's function without its parameter list: "PlayerStore::play()"."""
    name, _, where = frame.rpartition(" [")
    name = name or frame
    suffix = " const" if name.endswith(") const") else ""
    body = name[:-len(suffix)] if suffix else name
    if body.endswith(")"):
        depth = 0
        for i in range(len(body) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(body[i], 0)
            if depth == 0:
                body = body[:i] + "()"
                break
    return body + suffix + (f" [{where}" if where else "")


def stack_summary(frames):
    """The innermost frame and the program's own frames under it, innermost first."""
    if not frames:
        return "not sampled"
    unnamed = frames[0].split("(+0x")[0] if "(+0x" in frames[0] else None
    frames = [short_name(f) for f in frames if "(+0x" not in f]
    own = [f.rsplit(" [", 1)[0] for f in frames
           if f.endswith("[bench_gaps]") and not f.startswith(BENCH_FRAMES)]
    inner = []
    for f in frames[:3]:
        if f.endswith("[bench_gaps]"):
            break
        inner.append(f.rsplit(" [", 1)[0] + " (" + f.rsplit(" [", 1)[-1].rstrip("]") + ")")
    shown = [f"`{f}`" for f in inner]
    if unnamed and not inner:
        shown.append(f"`{unnamed}`")
    if own:
        if shown:
            shown.append("…")
        shown += [f"`{f}`" for f in own[:4]]
    return " ← ".join(shown) or "only the benchmark's own frames"


def build_commit(build):
    """Short commit and subject of the source a build folder was configured from."""
    source = None
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source = line.split("=", 1)[1].strip()
    except OSError:
        pass
    if not source:
        return "?"
    out = subprocess.run(["git", "-C", source, "log", "-1", "--format=%h (%s)"],
                         capture_output=True, text=True).stdout.strip()
    return out or "?"


def gaps_section(suite):
    gaps = suite.gaps
    before = gaps.get("before", {})
    after = gaps.get("after", {})
    loads = suite.gap_loads
    lines = [GAPS_HEADING, ""]
    lines.append("The main thread's longest time without turning its event loop (`bench/gaps`, "
                 "`bench_gaps`, in the real program: its window, its store, libVLC, the rig's "
                 "sound server), written by `make bench-gaps` (`bench/run.py --gaps-only`) or "
                 "`make bench`. How it is measured is below the tables.")
    lines.append("")
    lines.append(f"- Machine: {machine()}; load average (1 min) {loads[0]:.1f} at the start, "
                 f"{loads[-1]:.1f} at the end, {min(loads):.1f}–{max(loads):.1f} over the runs"
                 + (" — **a busy machine: other builds and tests ran meanwhile**"
                    if max(loads) > (os.cpu_count() or 1) else ""))
    facts = suite.gaps_facts
    commits = facts["commits"]
    lines.append(f"- Date: {facts['date']}; after: commit {commits.get('after', '?')}"
                 + (f"; before: commit {commits['before']}" if "before" in commits else ""))
    lines.append(f"- {facts['runs']} runs per scenario ({facts['switch_runs']} of the "
                 f"switching and of its reference); the section took {facts['minutes']:.1f} min")
    lines.append("")
    lines.append("Longest gap in ms: the longest of all runs, and the median of the runs' "
                 "longest. Target: ≤ 20 ms in every run, median ≤ 5 ms, on a quiet machine. "
                 "On a busy one much of a gap is the main thread waiting for a CPU: the columns "
                 "*less CPU wait* take that away from each gap (what it would have been had a "
                 "CPU been free; the program's own work and waits remain). The switching "
                 "lasts 50 s, and over that time the machine alone (a video playing, no "
                 "command) makes longer gaps than over the 2 s of the other scenarios: read "
                 "the switching against the row above it.")
    lines.append("")
    header = ["Scenario"]
    if before:
        header += ["before: longest", "before: median", "before, less CPU wait: longest"]
    header += ["after: longest", "after: median", "after, less CPU wait: longest",
               "after, less CPU wait: median", "target (after)"]
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * len(header))
    for scenario in GAP_SCENARIOS:
        if scenario not in after and scenario not in before:
            continue
        a = after.get(scenario, [])
        b = before.get(scenario, [])
        row = [GAP_LABELS[scenario]]
        if before:
            row += [gap_cell(gap_values(b, "longest_ms"), "max"),
                    gap_cell(gap_values(b, "longest_ms"), "median"),
                    gap_cell(gap_values(b, "own_ms"), "max")]
        longest = gap_values(a, "longest_ms")
        own = gap_values(a, "own_ms")
        row += [gap_cell(longest, "max"), gap_cell(longest, "median"),
                gap_cell(own, "max"), gap_cell(own, "median")]
        if scenario.startswith("reference") or not longest:
            row.append("—")
        else:
            met = max(longest) <= 20 and statistics.median(longest) <= 5
            met_own = own and max(own) <= 20 and statistics.median(own) <= 5
            row.append("met" if met else "**missed**" + (" (met less CPU wait)" if met_own else ""))
        lines.append("| " + " | ".join(row) + " |")
    lines.append("")

    calls = [s_ for s_ in GAP_SCENARIOS if s_.startswith(("next", "stop")) or s_ == "quit"]
    extras = [
        ("the gap that holds the call, median (ms)", calls, "first_ms", "median"),
        ("the same, less CPU wait, median (ms)", calls, "first_own", "median"),
        ("time inside the call, median (ms)", calls, "call_ms", "median"),
        ("gaps over 20 ms per run, median", GAP_SCENARIOS, "over20", "median"),
        ("95th percentile of the ticks' gaps, median (ms)", GAP_SCENARIOS, "p95_ms", "median"),
        ("longest single switch call (ms)", ["switch"], "longest_call_ms", "max"),
        ("quit: request to the event loop's return, median (ms)", ["quit"], "loop_return_ms",
         "median"),
        ("quit: request to the end of the process, median (ms)", ["quit"], "quit_to_exit_ms",
         "median"),
        ("quit: request to the end of the process, longest (ms; the issue: ≤ 2000)", ["quit"],
         "quit_to_exit_ms", "max"),
        ("hand-over: second start to the 100 files listed, median (ms)", ["handover"],
         "listed_ms", "median"),
    ]
    lines.append("Other figures of the same runs:")
    lines.append("")
    lines.append("| Figure | Scenario | " + ("before | " if before else "") + "after |")
    lines.append("|---|---|" + ("---|" if before else "") + "---|")
    for title, scenarios, key, how in extras:
        for scenario in scenarios:
            if scenario not in after and scenario not in before:
                continue
            row = [title, GAP_LABELS[scenario]]
            if before:
                row.append(gap_cell(gap_values(with_first_own(before.get(scenario, [])), key),
                                    how))
            row.append(gap_cell(gap_values(with_first_own(after.get(scenario, [])), key), how))
            lines.append("| " + " | ".join(row) + " |")
    lines.append("")

    lines.append("What the main thread did in the longest gap of each scenario over 20 ms "
                 "(after), and in the longest once the wait for a CPU is taken away, where that "
                 "is another gap: on a CPU, waiting for one (the machine's load), or neither "
                 "(blocked: a lock, a join, a wait; about 1 ms of each gap is the event loop's "
                 "own sleep until the timer). The stack was sampled 15 ms into the gap; "
                 "innermost named frame first, then the program's own frames:")
    lines.append("")
    found = False
    for scenario in GAP_SCENARIOS:
        runs_ = [l for l in after.get(scenario, []) if isinstance(l.get("longest_ms"), (int, float))]
        if not runs_:
            continue
        worst = max(runs_, key=lambda l: l["longest_ms"])
        worst_own = max(runs_, key=lambda l: l.get("own_ms", 0))
        if worst["longest_ms"] > 20:
            found = True
            lines.append(f"- {GAP_LABELS[scenario]}: " + describe_gap(worst, "longest"))
        if worst_own.get("own_ms", 0) > 20 and (worst_own is not worst or
                                                 worst.get("own_at_ms") != worst.get("longest_at_ms")):
            found = True
            lines.append(f"- {GAP_LABELS[scenario]}, less CPU wait: " + describe_gap(worst_own, "own"))
        if scenario in calls:
            worst_call = max(runs_, key=lambda l: l.get("first_ms", 0))
            described = [(worst, "longest")]
            if worst_own.get("own_ms", 0) > 20:
                described.append((worst_own, "own"))
            if worst_call.get("first_ms", 0) > 20 and not any(
                    worst_call is run and run.get(f"{prefix}_at_ms") == run.get("first_at_ms")
                    for run, prefix in described):
                found = True
                lines.append(f"- {GAP_LABELS[scenario]}, the gap that holds the call: "
                             + describe_gap(worst_call, "first"))
        if scenario == "switch":
            worst_call = max(runs_, key=lambda l: l.get("longest_call_ms", 0))
            if worst_call.get("longest_call_ms", 0) > 20:
                found = True
                lines.append(f"- {GAP_LABELS[scenario]}, the longest single call: "
                             f"{worst_call['longest_call_ms']:.0f} ms (run {worst_call.get('run')}); "
                             + (f"state {worst_call['longest_call_state']}; "
                                if worst_call.get("longest_call_state") else "")
                             + stack_summary(worst_call.get("longest_call_stack", [])))
    if not found:
        lines.append("- none")
    lines.append("")
    lines.append(GAPS_METHOD.strip())
    lines.append("")
    return lines


GAPS_METHOD = """
How the gaps are measured:

- **Program.** `bench_gaps` links the program's own libraries and makes the real `QuiveraApp`
  (its main window at the default size, with the video surface, its store, libVLC through the
  engine layer), on a session bus of its own, in the rig (Xvfb, PulseAudio null sink). The
  "before" column is the same benchmark source built against the older tree (`--gaps-before
  BUILD`); both play the same files. Each scenario runs in a fresh process, the two builds
  taking turns.
- **Gap meter.** A 1 ms `Qt::PreciseTimer` on the main thread; a gap is the time between two
  of its ticks, so an idle event loop shows gaps of about 1 ms. For the longest gap of a run,
  the main thread's CPU time and its time waiting for a CPU come from
  `/proc/self/task/TID/schedstat`; a watchdog thread (real-time priority where allowed)
  samples the main thread's stack (a signal, `backtrace`) and its scheduler state when a gap
  passes 15 ms. Each scenario process first makes one unreported warm-up run (ten switches
  for the switching): the first use of a code path in a process pays for lazy symbol binding
  and font caches once per session, which is not what these figures are about.
- **Media.** 6 s files made with ffmpeg at bench time in `build/bench-media/gaps`: a 440 Hz
  tone as MP3 (128 kbit/s) and FLAC, a 640×360 H.264 + AAC video; a second copy of each.
- **`next` / `stop` in the last 0.5 s.** The file and its copy are listed, the first plays;
  a seek to 1.5 s before the end, then the call once the engine's time shows 0.55 s or less
  left (if the end comes first, the run is tried again, up to three times). The gap is
  measured from just before the call until 2 s after it.
- **Switching.** The six files listed; `next` (at the end of the list `play` of the first)
  every 0.5 s, 100 times; the gap over the whole 50 s, and the longest single call with
  its sampled stack.
- **Quit while a stop drains.** A separate process of `bench_gaps` plays the MP3 into its
  last 0.5 s as above (a fresh process each run, no warm-up: a quit is once per process) and
  calls the Quit command's way out (`QuiveraApp::quitApplication`):
  the gap from the request until the event loop returns, and, taken by the parent, the time
  from the request until the process has ended (teardown included).
- **Hand-over.** While the video plays (1 s in), the same build's `quivera` is started with
  100 files (links to the three kinds) on the benchmark's bus; it hands them over and exits.
  The gap from its start until the 100 files are listed, plus 1 s.
- **Reference.** The video plays and nothing is asked for 2 s: the gaps the machine and the
  playback cause on their own.
"""


def write_gaps_section(suite, path):
    """Puts the gaps section into the report at `path`, in place of the one already there, and
    leaves the rest of the file as it is."""
    section = "\n".join(gaps_section(suite))
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        text = "# Benchmarks\n\n"
    start = text.find(GAPS_HEADING)
    if start >= 0:
        end = text.find("\n## ", start + len(GAPS_HEADING))
        end = len(text) if end < 0 else end + 1
        text = text[:start] + section + ("\n" if end < len(text) else "") + text[end:]
    else:
        method = text.find("\n## Method")
        if method >= 0:
            text = text[:method + 1] + section + "\n" + text[method + 1:]
        else:
            text = text.rstrip("\n") + "\n\n" + section
    with open(path, "w") as f:
        f.write(text)


def report(suite, path):
    args = suite.args
    r = suite.results
    lines = []
    lines.append("# Benchmarks")
    lines.append("")
    lines.append("Written by `make bench` (`bench/run.py` in the headless rig); "
                 "how each figure is measured is below the table.")
    lines.append("")
    lines.append(f"- Machine: {machine()}; load average at the start "
                 f"{suite.load_before}, at the end {os.getloadavg()[0]:.2f} "
                 "(other work shares this machine: compare ratios, not absolute times)")
    lines.append(f"- Date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}; "
                 f"commit {git('rev-parse', '--short', 'HEAD')} "
                 f"({git('log', '-1', '--format=%s')})"
                 + ("; uncommitted changes" if git("status", "--porcelain", "--untracked-files=no")
                    else ""))
    lines.append(f"- {versions()}; {args.runs} rounds, {args.window:.0f} s CPU windows; "
                 f"the suite took {suite.elapsed / 60:.1f} min")
    lines.append(f"- CPU windows measured with "
                 f"{'perf stat (task-clock)' if suite.use_perf else '/proc/PID/stat'}; "
                 f"hardware counters (instructions) "
                 f"{'available' if perf_hardware() else 'not available on this machine'}")
    lines.append("")
    has_mpv = any("mpv" in r.get(f, {}) for f, _, _ in FIGURES)
    header = "| What | Program | median | floor (median) | vs floor | target | runs |"
    if has_mpv:
        header = header.replace("| target |", "| mpv (median) | target |")
    lines.append(header)
    lines.append("|" + "---|" * (header.count("|") - 1))
    for figure, programs, compare in FIGURES:
        by_program = r.get(figure, {})
        floor = median(by_program.get("floor", []))
        for program in programs:
            values = by_program.get(program, [])
            value = median(values)
            versus = "—"
            if value is not None and floor is not None and compare == "ratio":
                ratio = paired_ratio(suite, figure, program)
                versus = f"{ratio:.3f}×"
            elif value is not None and floor is not None and compare == "diff":
                sign = "+" if value >= floor else "−"
                versus = f"{sign}{fmt(abs(value - floor), figure)}"
            elif value is not None and floor is not None:
                versus = f"{value / floor:.2f}×" if floor > 0 else "—"
            target = TARGETS.get((figure, program))
            target_text = "—"
            if target and value is not None:
                if compare == "ratio" and floor:
                    met = target[1](ratio, 1.0)
                else:
                    met = target[1](value, floor if floor is not None else 0)
                target_text = f"{target[0]}: {'met' if met else '**missed**'}"
            row = [LABELS.get(figure, figure), LABELS.get(program, program), fmt(value, figure),
                   fmt(floor, figure), versus]
            if has_mpv:
                row.append(fmt(median(by_program.get("mpv", [])), figure)
                           if program == programs[0] else "")
            row += [target_text, " ".join(fmt(v, figure) for v in values)]
            lines.append("| " + " | ".join(row) + " |")
    toolkit = toolkit_floor_rows(suite)
    if toolkit:
        lines.append("")
        lines.append("Against the toolkit floor (`bench/qtfloor`: the same libVLC in the smallest Qt "
                     "Widgets program that plays as the player does); the difference is the median "
                     "of each round's Quivera − toolkit floor:")
        lines.append("")
        lines.append("| What | Quivera (median) | toolkit floor (median) | difference | target |")
        lines.append("|---|---|---|---|---|")
        lines += toolkit
    xrows = [f for f in r if f.endswith("(X server)")]
    if xrows:
        lines.append("")
        lines.append("The X server's CPU in the same windows (% of a core; it draws what the "
                     "programs send it, so a repaint or an expose costs here too):")
        lines.append("")
        lines.append("| Window | " + " | ".join(LABELS.get(p, p) for p in
                                                 ["floor", "quivera", "mpv"]) + " |")
        lines.append("|---|---|---|---|")
        for f in xrows:
            lines.append(f"| {f.replace(' (X server)', '')} | " + " | ".join(
                fmt(median(r[f].get(p, [])), "%") for p in ["floor", "quivera", "mpv"]) + " |")
    if suite.threads:
        lines.append("")
        lines.append("Busiest threads in the last run of each window (% of a core):")
        lines.append("")
        for figure, programs in suite.threads.items():
            for program, busiest in programs.items():
                text = ", ".join(f"{name.split('#')[0]} {share}" for name, share in busiest)
                lines.append(f"- {figure}, {LABELS.get(program, program)}: {text or 'none'}")
    if suite.notes:
        lines.append("")
        lines.append("Problems during the run:")
        lines.append("")
        lines += [f"- {n}" for n in suite.notes]
    if getattr(suite, "gaps", None):
        lines.append("")
        lines += gaps_section(suite)
    lines.append("")
    lines.append(METHOD.strip())
    lines.append("")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(suite.build, "bench-results.json"), "w") as f:
        json.dump({"results": r, "threads": suite.threads, "notes": suite.notes}, f, indent=1)


METHOD = """
## Method

- **Programs.** *Floor*: `bench/floor` (`bench_floor`), libVLC alone with the player's
  engine options, drawing into a plain X window of 821×479 (the player's video area at its
  default window size), no toolkit. *Quivera*: `build/quivera` with the clip on its command
  line, as a user starts it; *10,000 entries*: the clip followed by 9,999 empty files of mixed
  types. *mpv*: Debian's mpv with its default settings and `--geometry=821x479`, when
  installed (it quits at the end of the clip: its CPU and peak memory come from its exit).
  *Toolkit floor*: `bench/qtfloor` (`bench_qtfloor`), the floor's libVLC and options in the
  smallest Qt Widgets program that plays as the player does: a 1100×680 main window with a
  native 821×479 child, the clip started when the window is first shown. No text, no icons,
  no menus. What lies between it and the floor is the toolkit's (its libraries, the X
  connection, the window's backing store); what lies between Quivera and it is the player's.
- **Media.** A 30 s 1080p30 H.264 + AAC clip generated with ffmpeg at bench time
  (`testsrc2` with a violet band across the middle, a 440 Hz tone), in `build/bench-media`.
- **Rig.** Everything runs in `tools/rig.sh`: Xvfb 1920×1080 with openbox, a PulseAudio null
  sink, libVLC's OpenGL output on Mesa's llvmpipe. Each program is started once, unmeasured,
  before the rounds (the first GL program in a fresh rig fills Mesa's shader cache). Within a
  round the programs take turns, the floor and Quivera in alternating order, so a load from
  elsewhere falls on all of them; each figure is the median of the rounds. The floor's idle
  figure is taken in the first round only (libVLC with nothing loaded runs no thread).
- **CPU to play the clip**: user + system time of the whole process (`/proc/PID/stat`, all
  threads) from launch to the moment the clip's audio stream leaves the sound server
  (`pactl subscribe`), so start-up is included. The program's own share is the CPU of its
  main thread and its toolkit's threads (`/proc/PID/task/*/stat`; libVLC's threads are the
  rest): what a player adds on top of the engine, free of most of the machine's noise. The
  ratio is the median of the per-round ratios (each round's runs follow each other closely,
  so they share the machine's load); the median column is the median of the values.
- **CPU to play the clip with subtitles shown**: the same, for the same clip with a SubRip
  file of its name beside it (`build/bench-media/subs`, a new line every second), which
  libVLC loads and shows by itself in the floor as in the player.
- **CPU windows** (paused, after the end, idle): `perf stat -e task-clock -p PID -- sleep 20`
  (falls back to `/proc/PID/stat` where perf does not work), started 2 s after the change:
  paused 3 s after the first picture (the floor with `--pause-after 3`, Quivera and mpv by a
  Space key press through xdotool; the sound server must then show the stream corked); after
  the end 2 s after the stream left; idle 3 s after the window appeared with nothing loaded.
  Per-thread shares come from `/proc/PID/task/*/stat` over the same window. The X server's
  CPU over the same windows is given separately.
- **CPU while playing at 2×**: the same CPU window, at most 8 s (the clip lasts 15 s at that
  speed), 2 s after the clip plays at twice its speed: the floors (`--rate 2`) from the start,
  Quivera once its picture shows, set through MPRIS (`Rate`, with `dbus-send`) as a desktop's
  media controls would. libVLC decodes every frame and stretches the sound to keep its pitch,
  so this is the engine's heaviest steady work in the player; the sound stream must still be
  there when the window ends. The program's own threads over the same window as above.
- **Launch to first picture**: `bench/probe` (`bench_probe`) starts the program and reads
  three one-pixel columns of its window (found by `_NET_WM_PID`) from the screen every 5 ms
  until the clip's violet band shows: what the X server shows, so any layer still covering
  the video counts. Resolution about 5 ms. Launches have rounds of their own, after the
  others: 15 rounds of the floor, the toolkit floor and Quivera in turns, a different one
  first in each round; the figure is the median of the 15.
- **Peak RSS**: `VmHWM` of the process when the clip ends.
- **Self-test wall time**: `quivera --self-test build/test-media/samples REPORT` from start
  to exit, counted only when it exits 0 with `allPassed` true.
- **Adding 10,000 files and the window's response while playing**: `bench/playlist`
  (`bench_playlist`, in process): the wall time of `add` of 10,000 files with the window's
  layout and repaint, and the main thread's CPU for one store refresh (every field written)
  plus the repaint it causes, while the clip plays with 10,000 entries listed.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--out", help="the report (default docs/benchmarks.md; with --quick "
                        "BUILD/benchmarks-quick.md)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--window", type=float, default=20.0, help="seconds per CPU window")
    parser.add_argument("--quick", action="store_true",
                        help="two rounds, 10 s windows: for development, not for the record")
    parser.add_argument("--launch-only", action="store_true",
                        help="only launch to first picture, floor and Quivera in turns, printed "
                        "(development: compare two builds quickly)")
    parser.add_argument("--play-only", action="store_true",
                        help="only the CPU to play the clip, floor and Quivera in turns, "
                        "printed (development: check a change's cost while playing)")
    parser.add_argument("--compare", metavar="BUILD",
                        help="with --launch-only or --play-only: also run BUILD/quivera, as "
                        "\"other\"")
    parser.add_argument("--gaps-only", action="store_true",
                        help="only the main thread's event-loop gaps (bench/gaps); their section "
                        "replaces the one in the report, the rest of it stays")
    parser.add_argument("--gaps-before", metavar="BUILD",
                        help="also run BUILD's bench/gaps/bench_gaps, as \"before\"")
    parser.add_argument("--gaps-runs", type=int, help="runs per gap scenario (default --runs)")
    parser.add_argument("--gaps-from", metavar="JSON",
                        help="no measuring: the gaps section again from an earlier run's "
                        "BUILD/bench-gaps.json")
    parser.add_argument("--gaps-scenarios", metavar="A,B",
                        help="only these gap scenarios (development): " + ",".join(GAP_SCENARIOS))
    parser.add_argument("--gaps-switch-runs", type=int,
                        help="runs of the 50 s switching scenario (default --gaps-runs)")
    parser.add_argument("--fast-only", action="store_true",
                        help=f"only the CPU while playing at {FAST_RATE:g}×: the floor, the toolkit "
                        "floor and Quivera in turns, printed")
    parser.add_argument("--subtitles-only", action="store_true",
                        help="only the clip with and without subtitles shown, floor and "
                        "Quivera in turns, printed")
    parser.add_argument("--after-end-only", action="store_true",
                        help="only the CPU after the clip's end, floor and Quivera in turns, "
                        "printed")
    parser.add_argument("--media-only", action="store_true",
                        help="only generate the benchmark media")
    args = parser.parse_args()
    if args.media_only:
        make_media(os.path.abspath(args.build), os.path.join(os.path.abspath(args.build),
                                                             "bench-media"))
        return
    if args.quick:
        args.runs, args.window = 2, 10.0
    if not args.out:
        args.out = os.path.join(args.build, "benchmarks-quick.md") if args.quick else \
            os.path.join(SOURCE, "docs", "benchmarks.md")
    if args.gaps_from:
        suite = argparse.Namespace(gaps=None, gap_loads=None, gaps_facts=None)
        Suite.gaps_from(suite, args.gaps_from)
        write_gaps_section(suite, args.out)
        log(f"bench: wrote the gaps section of {args.out}")
        return
    if "DISPLAY" not in os.environ or "QUIVERA_RIG_ID" not in os.environ:
        sys.exit("bench: run inside tools/rig.sh (make bench does)")
    suite = Suite(args)
    if args.gaps_only:
        suite.gaps_bench()
        suite.sinks.close()
        write_gaps_section(suite, args.out)
        for note in suite.notes:
            log(f"bench: {note}")
        log(f"bench: wrote the gaps section of {args.out}")
        return
    if args.launch_only:
        suite.launch_only()
        return
    if args.play_only:
        suite.play_only()
        return
    if args.after_end_only:
        suite.after_end_only()
        return
    if args.fast_only:
        suite.fast_only()
        return
    if args.subtitles_only:
        suite.subtitles_only()
        return
    suite.load_before = f"{os.getloadavg()[0]:.2f}"
    suite.run()
    report(suite, args.out)
    log(f"bench: wrote {args.out}")


if __name__ == "__main__":
    main()
