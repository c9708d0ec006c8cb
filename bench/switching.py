#!/usr/bin/env python3
"""Memory while switching files: the floor and Quivera on the same list, side by side.

Run inside the headless rig (make bench-memory does). Each program plays the list in a loop:
a file starts, plays HOLD seconds (0.7), and the next one replaces it, SWITCHES times. The
floor (bench_floor --switch) does it with libVLC calls; Quivera is driven as a user would, with
its Ctrl+Right shortcut (xdotool) on the real program. The resident memory is read just before
each switch (the floor reads its own, Quivera's is read from /proc), and the figure is the
growth from the 50th to the last switch.

Variants show where the memory sits: --variant trim preloads bench_trim (malloc_trim(0) every
0.5 s: glibc's free memory goes back to the system), --variant arenas sets MALLOC_ARENA_MAX=2
(fewer glibc arenas for the engine's many threads).
"""

import argparse
import datetime
import os
import queue
import re
import subprocess
import sys
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def file_list(build, media):
    """The generated test media that play (the broken and the empty one would stop Quivera at
    its error alert) and the 30 s 1080p clip of the benchmarks."""
    test = os.path.join(build, "test-media")
    names = ["video.mp4", "video.webm", "video.mkv", "video.mov", "video.avi", "video.ogv",
             "seek.mp4", "audio.mp3", "audio.flac", "audio.ogg", "audio.wav", "audio.opus",
             "audio.m4a"]
    files = [os.path.join(test, n) for n in names]
    files.append(os.path.join(test, "samples", "video.mp4"))
    files.append(os.path.join(media, "clip.mp4"))
    missing = [f for f in files if not os.path.exists(f)]
    if missing:
        sys.exit(f"switching: missing {missing} (build the test media and run bench/run.py "
                 "once, or make bench-memory)")
    return files


def environment(build, variant):
    env = dict(os.environ)
    if variant == "trim":
        env["LD_PRELOAD"] = os.path.join(build, "bench/trim/libbench_trim.so")
    elif variant == "arenas":
        env["MALLOC_ARENA_MAX"] = "2"
    return env


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run_floor(build, files, switches, hold, env):
    argv = [os.path.join(build, "bench/floor/bench_floor"), "--switch", str(switches), "--hold",
            str(hold)] + files
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            env=env)
    samples = []
    for line in proc.stdout:
        parts = line.split()
        if len(parts) == 3 and parts[0] == "switch":
            samples.append(int(parts[2]))
    status = proc.wait()
    return samples, (None if status == 0 else f"exit status {status}")


class StreamCounter:
    """Counts the audio streams that start on the sound server: one per file that played."""

    def __init__(self):
        self.count = 0
        self.proc = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, text=True)
        self.first = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if re.search(r"Event 'new' on sink-input", line):
                self.count += 1
                self.first.set()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def window_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def run_quivera(build, files, switches, hold, env):
    entries = [files[i % len(files)] for i in range(switches + 1)]
    streams = StreamCounter()
    proc = subprocess.Popen([os.path.join(build, "quivera")] + entries,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    samples, problem = [], None
    try:
        deadline = time.monotonic() + 60
        window = None
        while not window and time.monotonic() < deadline:
            window = window_of(proc.pid)
            time.sleep(0.1)
        if not window or not streams.first.wait(60):
            return [], "did not start playing"
        subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True,
                       timeout=10)
        start = time.monotonic()
        for i in range(1, switches + 1):
            time.sleep(max(0, start + i * hold - time.monotonic()))
            if proc.poll() is not None:
                problem = f"ended (status {proc.returncode}) after {i - 1} switches"
                break
            samples.append(rss_kib(proc.pid))
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+Right"],
                           capture_output=True, timeout=10)
        else:
            time.sleep(hold)
    finally:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        streams.close()
    if streams.count < len(samples) * 0.9:
        problem = (problem + "; " if problem else "") + \
            f"only {streams.count} files started for {len(samples)} switches"
    return samples, problem


CYCLE = 15  # files in the list: one reading per file of the list around each mark


def level(samples, mark):
    """Resident memory around switch `mark`: the mean over the cycle of files that ends there,
    since each file of the list leaves a different amount behind when it is read."""
    window = [v for v in samples[max(0, mark - CYCLE):mark] if v]
    return sum(window) / len(window) / 1024 if window else None


def growth(samples, first, last):
    if len(samples) < last or first > last:
        return None
    return level(samples, last) - level(samples, first)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--switches", type=int, default=500)
    parser.add_argument("--hold", type=float, default=0.7)
    parser.add_argument("--programs", default="floor,quivera")
    parser.add_argument("--variant", default="plain", choices=["plain", "trim", "arenas"])
    parser.add_argument("--out", default=os.path.join(SOURCE, "docs", "benchmarks-switching.md"))
    parser.add_argument("--summarize", action="store_true",
                        help="only write the table again from the last runs' CSV files")
    args = parser.parse_args()
    if not args.summarize and ("DISPLAY" not in os.environ or
                               "QUIVERA_RIG_ID" not in os.environ):
        sys.exit("switching: run inside tools/rig.sh (make bench-memory does)")
    build = os.path.abspath(args.build)
    results = {}
    if args.summarize:
        for program in args.programs.split(","):
            csv = os.path.join(build, f"switching-{program}-{args.variant}.csv")
            with open(csv) as f:
                samples = [int(line.split(",")[1]) for line in f.readlines()[1:]]
            problem = None if len(samples) >= args.switches else \
                f"ended after {len(samples)} switches"
            results[program] = (samples, problem)
    files = [] if args.summarize else file_list(build, os.path.join(build, "bench-media"))
    env = environment(build, args.variant)
    for program in [] if args.summarize else args.programs.split(","):
        log(f"switching: {program}, {args.switches} switches, variant {args.variant}")
        started = time.monotonic()
        if program == "floor":
            samples, problem = run_floor(build, files, args.switches, args.hold, env)
        else:
            samples, problem = run_quivera(build, files, args.switches, args.hold, env)
        results[program] = (samples, problem)
        csv = os.path.join(build, f"switching-{program}-{args.variant}.csv")
        with open(csv, "w") as f:
            f.write("switch,rss_kib\n")
            f.writelines(f"{i + 1},{v}\n" for i, v in enumerate(samples))
        log(f"switching: {program} done in {time.monotonic() - started:.0f} s"
            + (f" ({problem})" if problem else "") + f"; {csv}")

    base = 50 if args.switches >= 100 else 1  # the first switches fill libVLC's caches
    marks = [m for m in [1, 10, 50, 100, 200, 300, 400, 500] if m <= args.switches]
    if args.switches not in marks:
        marks.append(args.switches)
    lines = [f"### {args.switches} switches every {args.hold} s, variant {args.variant}, "
             f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}, commit "
             + subprocess.run(["git", "-C", SOURCE, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip(),
             "",
             "| Program | " + " | ".join(f"RSS near {m} (MiB)" for m in marks)
             + f" | growth {base}→{args.switches} (MiB) | problems |",
             "|---|" + "---|" * (len(marks) + 2)]
    for program, (samples, problem) in results.items():
        cells = [f"{level(samples, m):.0f}" if len(samples) >= m else "—" for m in marks]
        g = growth(samples, base, args.switches)
        if g is None and len(samples) > base:
            g_text = f"{growth(samples, base, len(samples)):.0f} (to {len(samples)})"
        else:
            g_text = "—" if g is None else f"{g:.0f}"
        lines.append(f"| {program} | " + " | ".join(cells) + f" | {g_text} | {problem or ''} |")
    floor, quivera = results.get("floor"), results.get("quivera")
    if floor and quivera:
        gf, gq = growth(floor[0], base, args.switches), growth(quivera[0], base, args.switches)
        if gf is not None and gq is not None:
            limit = 1.1 * gf + 20
            lines += ["", f"Quivera's growth {gq:.0f} MiB against the floor's {gf:.0f} MiB: "
                      f"target ≤ {limit:.0f} MiB (floor + 10 % + 20 MiB): "
                      + ("met" if gq <= limit else "**missed**")]
    text = "\n".join(lines) + "\n"
    print(text)
    if args.out:
        header = not os.path.exists(args.out)
        with open(args.out, "a") as f:
            if header:
                f.write("# Memory while switching files\n\nWritten by `make bench-memory` "
                        "(`bench/switching.py`); each run adds a section.\n\n")
            f.write(text + "\n")


if __name__ == "__main__":
    main()
