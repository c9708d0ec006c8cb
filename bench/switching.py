#!/usr/bin/env python3
"""Memory while switching files: the floor and Quivera on the same list, side by side.

Each program plays a list of 20 short files in a loop: a file starts (its audio stream
appears on the sound server), plays HOLD seconds (0.5), and the next one replaces it, SWITCHES
times (500). Quivera is driven as a desktop would, with MPRIS Next
(org.mpris.MediaPlayer2.Player.Next over its session bus) on the real program; the floor
(bench_floor --switch, libVLC alone) takes a line on its input as its Next. The resident
memory of each is read from /proc just before each switch; the figure is the growth from the
50th to the last switch.

Every run has a rig of its own (tools/rig.sh: display, sound server, session bus), so runs go
in parallel (--jobs) and the load of the machine falls on all of them alike. Start this script
outside the rig: it starts the rigs itself.

A run is a program with optional variants, joined by "+":
  floor            libVLC alone (bench_floor --switch)
  quivera          BUILD/quivera
  NAME             another Quivera given with --program NAME=PATH (a build folder or a binary)
  ...+arenas       MALLOC_ARENA_MAX=2 (fewer glibc arenas for libVLC's many threads)
  ...+trim         bench_trim preloaded (malloc_trim(0) every 0.5 s from a thread of its own)
  ...+NAME=VALUE   that environment variable, e.g. +MALLOC_MMAP_THRESHOLD_=1048576
make bench-memory runs floor, quivera and "before" (the same source built with
-DQUIVERA_TUNE_MALLOC=OFF: glibc's allocator as it comes), writes the table into
docs/benchmarks-switching.md (between its markers) and draws docs/benchmarks-switching.svg
with gnuplot.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MPRIS = ["--dest=org.mpris.MediaPlayer2.quivera", "/org/mpris/MediaPlayer2",
         "org.mpris.MediaPlayer2.Player.Next"]
START_TIMEOUT = 20  # seconds for a file to start playing before it counts as missed
TARGET_MIB = 64  # Quivera's growth from the 50th to the 500th switch
BEGIN = "<!-- make bench-memory: begin -->"
END = "<!-- make bench-memory: end -->"
LABELS = {
    "floor": "floor (libVLC alone)",
    "quivera": "Quivera",
    "before": "Quivera before (glibc's allocator as it comes)",
}


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def ffmpeg(out, *args):
    if os.path.exists(out):
        return
    log(f"switching: generating {os.path.basename(out)}")
    tmp = out + ".part" + os.path.splitext(out)[1]
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args, tmp],
                   check=True)
    os.replace(tmp, out)


def extra_media(folder):
    """Five short files that the test media lack: larger pictures in other codecs and a song
    with its cover, as a music collection has."""
    os.makedirs(folder, exist_ok=True)
    picture = lambda size, rate, seconds: ["-f", "lavfi", "-i",
                                           f"testsrc2=size={size}:rate={rate}:duration={seconds}"]
    tone = lambda seconds: ["-f", "lavfi", "-i",
                            f"sine=frequency=330:sample_rate=48000:duration={seconds}"]
    files = {
        "hd720.mp4": picture("1280x720", 30, 4) + tone(4) + [
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-shortest"],
        "hd1080.webm": picture("1920x1080", 25, 3) + tone(3) + [
            "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "2M",
            "-c:a", "libopus", "-shortest"],
        "hd1080-hevc.mkv": picture("1920x1080", 25, 3) + tone(3) + [
            "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
            "-pix_fmt", "yuv420p", "-c:a", "flac", "-shortest"],
        "sd.ts": picture("720x576", 25, 4) + tone(4) + [
            "-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "mp2", "-shortest"],
        "song-with-cover.mp3": tone(10) + picture("600x600", 1, 1) + [
            "-map", "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-b:a", "192k",
            "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-id3v2_version", "3",
            "-metadata", "title=Canción de prueba"],
    }
    paths = []
    for name, args in files.items():
        path = os.path.join(folder, name)
        ffmpeg(path, *args)
        paths.append(path)
    return paths


def file_list(build):
    """20 short files: the generated test media that play (the broken and the empty one would
    stop Quivera at its error alert), the self-test's video, the 30 s 1080p clip of the
    benchmarks and five more of this benchmark's own."""
    test = os.path.join(build, "test-media")
    names = ["video.mp4", "video.webm", "video.mkv", "video.mov", "video.avi", "video.ogv",
             "seek.mp4", "audio.mp3", "audio.flac", "audio.ogg", "audio.wav", "audio.opus",
             "audio.m4a"]
    files = [os.path.join(test, n) for n in names]
    files.append(os.path.join(test, "samples", "video.mp4"))
    files.append(os.path.join(build, "bench-media", "clip.mp4"))
    missing = [f for f in files if not os.path.exists(f)]
    if missing:
        sys.exit(f"switching: missing {missing} (build the test media and run bench/run.py "
                 "--media-only once, or make bench-memory)")
    return files + extra_media(os.path.join(build, "bench-media", "switching"))


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# --- One run, inside its rig --------------------------------------------------------------


class StreamCounter:
    """Watches the audio streams that start on the sound server: one per file that plays."""

    def __init__(self):
        self.count = 0
        self.last = None  # when the newest stream started (time.monotonic)
        self.changed = threading.Condition()
        self.proc = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if re.search(r"Event 'new' on sink-input", line):
                with self.changed:
                    self.count += 1
                    self.last = time.monotonic()
                    self.changed.notify_all()

    def wait_beyond(self, count, timeout):
        """When the stream after the first `count` started; None if none did in time."""
        with self.changed:
            if self.changed.wait_for(lambda: self.count > count, timeout):
                return self.last
        return None

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def switch(proc, next_file, switches, hold, streams):
    """Each file plays HOLD seconds from the moment its audio stream starts; then the resident
    memory is read and the next file asked for. Timed from each start, not on a fixed clock:
    on a loaded machine a stop and an opening can take longer than HOLD, and a clock would
    then skip files before they decode anything."""
    samples, missed, problem = [], 0, None
    for i in range(1, switches + 1):
        seen = streams.count
        started = streams.wait_beyond(seen, 90 if i == 1 else START_TIMEOUT)
        if started is None:
            if i == 1:
                return [], 0, "did not start playing"
            missed += 1
            started = time.monotonic()
        time.sleep(max(0, started + hold - time.monotonic()))
        if proc.poll() is not None:
            problem = f"ended (status {proc.returncode}) after {i - 1} switches"
            break
        samples.append(rss_kib(proc.pid))
        next_file()
    else:
        streams.wait_beyond(streams.count, START_TIMEOUT)
    if missed:
        problem = (problem + "; " if problem else "") + \
            f"{missed} files did not start within {START_TIMEOUT} s"
    return samples, streams.count, problem


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run_floor(build, files, switches, hold, env):
    streams = StreamCounter()
    proc = subprocess.Popen([os.path.join(build, "bench/floor/bench_floor"), "--switch"] + files,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, text=True, env=env)

    def next_file():
        proc.stdin.write("\n")
        proc.stdin.flush()

    try:
        return switch(proc, next_file, switches, hold, streams)
    finally:
        proc.stdin.close()
        stop(proc)
        streams.close()


def run_quivera(binary, files, switches, hold, env):
    # As many entries as switches: Next never reaches the end of the list.
    entries = [files[i % len(files)] for i in range(switches + 1)]
    streams = StreamCounter()
    proc = subprocess.Popen([binary] + entries, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)

    def next_file():
        # A desktop's media key: the call is sent, its answer not waited for.
        subprocess.run(["dbus-send", "--session", "--type=method_call"] + MPRIS,
                       capture_output=True, timeout=10)

    try:
        return switch(proc, next_file, switches, hold, streams)
    finally:
        stop(proc)
        streams.close()


def run_one(args):
    """Inside a rig: one run, its samples into --csv."""
    if "DISPLAY" not in os.environ or "QUIVERA_RIG_ID" not in os.environ:
        sys.exit("switching: --one runs inside tools/rig.sh")
    build = os.path.abspath(args.build)
    program, *variants = args.one.split("+")
    env = dict(os.environ)
    for variant in variants:
        if variant == "arenas":
            env["MALLOC_ARENA_MAX"] = "2"
        elif variant == "trim":
            env["LD_PRELOAD"] = os.path.join(build, "bench/trim/libbench_trim.so")
        elif "=" in variant:
            name, _, value = variant.partition("=")
            env[name] = value
        else:
            sys.exit(f"switching: no variant {variant}")
    files = file_list(build)
    if program == "floor":
        samples, started, problem = run_floor(build, files, args.switches, args.hold, env)
    else:
        samples, started, problem = run_quivera(args.binary, files, args.switches, args.hold,
                                                env)
    # Each file that played opened an audio stream; a switch before a file got that far
    # measured less than it should.
    if started < len(samples) * 0.9:
        problem = (problem + "; " if problem else "") + \
            f"only {started} files started for {len(samples)} switches"
    with open(args.csv, "w") as f:
        f.write("switch,rss_kib\n")
        f.writelines(f"{i + 1},{v}\n" for i, v in enumerate(samples))
        f.write(f"# started: {started}\n")
        if problem:
            f.write(f"# problem: {problem}\n")


# --- All runs, each in its rig, and the report ----------------------------------------------


def binary_of(path):
    path = os.path.abspath(path)
    return os.path.join(path, "quivera") if os.path.isdir(path) else path


def csv_path(build, run):
    return os.path.join(build, f"switching-{run}.csv")


def read_csv(path):
    samples, started, problem = [], None, None
    with open(path) as f:
        for line in f.readlines()[1:]:
            if line.startswith("# problem: "):
                problem = line[len("# problem: "):].strip()
            elif line.startswith("# started: "):
                started = int(line[len("# started: "):])
            else:
                value = line.strip().split(",")[1]
                samples.append(int(value) if value != "None" else None)
    return samples, started, problem


class LoadWatch:
    """The machine's load average every 10 s while the runs go on: its range goes in the
    report (the machine may be shared)."""

    def __init__(self):
        self.values = [os.getloadavg()[0]]
        self.stopped = threading.Event()
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        while not self.stopped.wait(10):
            self.values.append(os.getloadavg()[0])

    def stop(self):
        self.stopped.set()
        return min(self.values), max(self.values)


def run_all(args, build, runs, programs):
    def one(run):
        program = run.split("+")[0]
        argv = ["bash", os.path.join(SOURCE, "tools/rig.sh"), sys.executable,
                os.path.abspath(__file__), "--one", run, "--build", build,
                "--switches", str(args.switches), "--hold", str(args.hold),
                "--csv", csv_path(build, run)]
        if program != "floor":
            argv += ["--binary", programs[program]]
        # A run that ends without its figures must not leave an earlier run's in the table.
        if os.path.exists(csv_path(build, run)):
            os.remove(csv_path(build, run))
        log(f"switching: {run} started")
        started = time.monotonic()
        status = subprocess.run(argv, stdout=subprocess.DEVNULL).returncode
        log(f"switching: {run} done in {time.monotonic() - started:.0f} s"
            + (f" (rig status {status})" if status else ""))

    # The media first, once, not by every rig at the same time.
    file_list(build)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        list(pool.map(one, runs))


CYCLE = 20  # files in the list: one reading per file of the list around each mark


def level(samples, mark):
    """Resident memory around switch `mark`: the mean over the cycle of files that ends there,
    since each file of the list leaves a different amount behind when it is read."""
    window = [v for v in samples[max(0, mark - CYCLE):mark] if v]
    return sum(window) / len(window) / 1024 if window else None


def growth(samples, first, last):
    if len(samples) < last or first > last:
        return None
    return level(samples, last) - level(samples, first)


def label(run):
    program, *variants = run.split("+")
    text = LABELS.get(program, program)
    extra = [{"arenas": "MALLOC_ARENA_MAX=2", "trim": "trim every 0.5 s"}.get(v, v)
             for v in variants]
    return text + (f", {', '.join(extra)}" if extra else "")


def table(args, results, load):
    base = 50 if args.switches >= 100 else 1  # the first switches fill libVLC's caches
    marks = [m for m in [1, 10, 50, 100, 200, 300, 400, 500] if m <= args.switches]
    if args.switches not in marks:
        marks.append(args.switches)
    commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    lines = [f"{args.switches} switches (MPRIS Next; the floor: its input), each file played "
             f"{args.hold} s from its start, over a list of {CYCLE} files; "
             f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}, commit {commit}, "
             f"{os.cpu_count()} cores, load {load[0]:.0f}–{load[1]:.0f} during the runs. "
             "Resident memory in MiB.",
             "",
             "| Run | " + " | ".join(f"near {m}" for m in marks)
             + f" | growth {base}→{args.switches} | files started | problems |",
             "|---|" + "---|" * (len(marks) + 3)]
    for run, (samples, started, problem) in results.items():
        cells = [f"{level(samples, m):.0f}" if len(samples) >= m else "—" for m in marks]
        g = growth(samples, base, args.switches)
        if g is None and len(samples) > base:
            g_text = f"{growth(samples, base, len(samples)):.0f} (to {len(samples)})"
        else:
            g_text = "—" if g is None else f"**{g:.0f}**"
        lines.append(f"| {label(run)} | " + " | ".join(cells) + f" | {g_text} | "
                     f"{'—' if started is None else started} | {problem or ''} |")
    if "quivera" in results:
        g = growth(results["quivera"][0], base, args.switches)
        if g is not None and args.switches >= 500:
            lines += ["", f"Quivera's growth from the 50th to the 500th switch: {g:.0f} MiB; "
                      f"target ≤ {TARGET_MIB} MiB: " + ("met" if g <= TARGET_MIB else
                                                         "**missed**")]
    return "\n".join(lines) + "\n"


def quoted(text):
    """Text for a gnuplot string in single quotes."""
    return text.replace("'", "''")


def plot(results, svg, hold):
    """Resident memory against switches, one line per run (the mean of the last 20
    readings, as in the table) over the readings themselves, drawn faintly."""
    results = {run: result for run, result in results.items() if result[0]}
    if not results:
        return
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#17becf"]
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as f:
        data = f.name
        for run, (samples, _, _) in results.items():
            f.write(f"# {run}\n")
            for i, v in enumerate(samples):
                mean = level(samples, i + 1) if i + 1 >= CYCLE else None
                f.write(f"{i + 1} {v / 1024 if v else 'NaN'} "
                        f"{mean if mean is not None else 'NaN'}\n")
            f.write("\n\n")
    series = []
    for index, run in enumerate(results):
        colour = colours[index % len(colours)]
        series.append(f"'{data}' index {index} using 1:2 with lines lw 0.6 "
                      f"lc rgb '#70{colour[1:]}' notitle")
        series.append(f"'{data}' index {index} using 1:3 with lines lw 2.5 lc rgb '{colour}' "
                      f"title '{quoted(label(run))}' noenhanced")
    script = "\n".join([
        "set terminal svg size 900,520 dynamic font 'DejaVu Sans,13' background '#ffffff'",
        f"set output '{svg}'",
        f"set title 'Resident memory while switching files ({hold} s of each, {CYCLE} files)' "
        "noenhanced",
        "set xlabel 'switches'",
        "set ylabel 'resident memory (MiB)'",
        "set yrange [0:*]",
        "set grid lc rgb '#dddddd'",
        "set key top left Left reverse opaque box",
        "plot " + ", \\\n     ".join(series),
        ""])
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    finally:
        os.remove(data)


def write_doc(path, text):
    with open(path) as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        sys.exit(f"switching: {path} lacks the markers {BEGIN} / {END}")
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(path, "w") as f:
        f.write(head + BEGIN + "\n" + text + END + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--switches", type=int, default=500)
    parser.add_argument("--hold", type=float, default=0.5)
    parser.add_argument("--runs", default="floor,before,quivera",
                        help="comma-separated runs (see above); default floor,before,quivera")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="another Quivera to run as NAME: a build folder or a binary")
    parser.add_argument("--jobs", type=int, default=0,
                        help="runs at the same time, each in its own rig (default: all)")
    parser.add_argument("--out", default=os.path.join(SOURCE, "docs", "benchmarks-switching.md"),
                        help="the document whose marked section gets the table ('' for none)")
    parser.add_argument("--plot", default=os.path.join(SOURCE, "docs", "benchmarks-switching.svg"),
                        help="the SVG drawn ('' for none)")
    parser.add_argument("--summarize", action="store_true",
                        help="run nothing: the table and plot from the last runs' CSV files")
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--binary", help=argparse.SUPPRESS)
    parser.add_argument("--csv", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one:
        run_one(args)
        return
    build = os.path.abspath(args.build)
    programs = {"quivera": binary_of(build)}
    for item in args.program:
        name, _, path = item.partition("=")
        programs[name] = binary_of(path)
    runs = [r for r in args.runs.split(",") if r]
    for run in runs:
        program = run.split("+")[0]
        if program != "floor" and program not in programs:
            sys.exit(f"switching: no program named {program} (give it with --program)")
        if program != "floor" and not args.summarize and not os.path.exists(programs[program]):
            sys.exit(f"switching: {programs[program]} does not exist")
    load_file = os.path.join(build, "switching-load.txt")
    if not args.summarize:
        args.jobs = args.jobs or len(runs)
        watch = LoadWatch()
        run_all(args, build, runs, programs)
        with open(load_file, "w") as f:
            f.write("%.1f %.1f\n" % watch.stop())
    load = tuple(float(v) for v in open(load_file).read().split()) \
        if os.path.exists(load_file) else (os.getloadavg()[0],) * 2
    results = {run: read_csv(csv_path(build, run)) if os.path.exists(csv_path(build, run))
               else ([], None, "no figures: the run did not finish") for run in runs}
    text = table(args, results, load)
    if args.plot:
        plot(results, args.plot, args.hold)
        text += f"\n![Resident memory against switches]({os.path.basename(args.plot)})\n"
    print(text)
    if args.out:
        write_doc(args.out, text)


if __name__ == "__main__":
    main()
