#!/usr/bin/python3
"""Every benchmark of the game in one run, printed as one table.

    bench/run_all.py [--quick] [--build DIR] [--no-build] [--no-server]

Runs, from the default preset's build folder (built first):
  bench_screens  the real title frame and a heavy run frame (40 objects,
                 20 birds, 2000 particles) on both back-ends, at the game's
                 60 fps pacing and uncapped: main thread and whole process
  bench_startup  process start to the first presented title frame
  bench_memory   peak memory (VmHWM) of the real binary over title and a run
  bench_frame    1000 rotated 8 x 8 images submitted, and presented
  bench_play     the heavy run frame's gameplay alone, and the pixel test
  bench_scores   cipher and save file round trips
  bench_audio    the title tune's streaming cost and the effect latency
  score_server_load.sh  the score server under wrk (full run only)
Every program starts its own Xvfb. The raw output of each stays in
BUILD/bench-results/. --quick shortens every window (under 2 minutes in all
on a quiet machine; the full run takes about 3).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(HERE)
TARGETS = ["bench_screens", "bench_startup", "bench_memory", "bench_frame", "bench_play", "bench_scores",
           "bench_audio", "bench_score_requests", "varnick-score-server"]


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true", help="short windows, fewer start-ups, no server load test")
    p.add_argument("--build", default=os.path.join(CHECKOUT, "build"))
    p.add_argument("--no-build", action="store_true")
    p.add_argument("--no-server", action="store_true", help="leave out the score server load test")
    return p.parse_args()


class Suite:
    def __init__(self, a):
        self.a = a
        self.bench = os.path.join(a.build, "bench")
        self.out = os.path.join(a.build, "bench-results")
        os.makedirs(self.out, exist_ok=True)
        self.failures = []

    def run(self, name, cmd, env=None, timeout=600):
        """Runs one program; its stdout, or None when it failed."""
        print("  %s" % " ".join(os.path.basename(c) if i == 0 else c for i, c in enumerate(cmd)), flush=True)
        try:
            done = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, cwd=CHECKOUT,
                                  env=dict(os.environ, **(env or {})))
        except subprocess.TimeoutExpired:
            self.failures.append("%s: still running after %d s" % (name, timeout))
            return None
        with open(os.path.join(self.out, name + ".txt"), "w") as f:
            f.write(done.stdout + ("\n--- stderr\n" + done.stderr if done.stderr else ""))
        if done.returncode != 0:
            self.failures.append("%s: exit %d: %s" % (name, done.returncode, done.stderr.strip()[-300:]))
            return None
        return done.stdout

    def google(self, name, program, extra=()):
        """A Google Benchmark program: main-thread CPU and wall time per iteration, by benchmark name."""
        out = self.run(name, [os.path.join(self.bench, program), "--benchmark_format=json"] + list(extra))
        if out is None:
            return {}
        times = {}
        for b in json.loads(out[out.index("{"):])["benchmarks"]:
            if b.get("error_occurred"):
                self.failures.append("%s: %s" % (b["name"], b.get("error_message")))
                continue
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            # Settings such as "/min_time:3.000" or "/iterations:300" end the name
            plain = re.sub(r"/(min_time|iterations|real_time)[^/]*", "", b["name"])
            times[plain] = (b["cpu_time"] * scale, b["real_time"] * scale)   # microseconds
        return times


def key_values(line):
    return dict(kv.split("=", 1) for kv in line.split() if "=" in kv)


def screens(s, quick):
    warm, seconds = ("0.5", "2") if quick else ("1", "5")
    found = {}
    for screen in ("title", "run"):
        for pacing in ("paced", "uncapped"):
            for renderer in (0, 1):
                name = "screens-%s-%d-%s" % (screen, renderer, pacing)
                out = s.run(name, [os.path.join(s.bench, "bench_screens"), screen, str(renderer), pacing, warm,
                                   seconds])
                lines = [l for l in (out or "").splitlines() if l.startswith("RESULT")]
                if lines:
                    found[(screen, pacing, renderer)] = key_values(lines[0])
    return found


def startup(s, quick):
    """Both back-ends and the bare SDL window with a GL context, run by run in turn ('bare' is the key of the last)."""
    found = {}
    out = s.run("startup", [os.path.join(s.bench, "bench_startup"), "5" if quick else "15", "all"])
    for m in re.finditer(r"^(renderer (\d)|bare [^:]*): process start to first presented frame over (\d+) runs: "
                         r"median ([\d.]+) ms, min ([\d.]+) ms, max ([\d.]+) ms", out or "", re.M):
        key = int(m.group(2)) if m.group(2) else "bare"
        found[key] = (int(m.group(3)), float(m.group(4)), float(m.group(5)), float(m.group(6)))
    return found


def memory(s):
    found = {}
    for line in (s.run("memory", [os.path.join(s.bench, "bench_memory")]) or "").splitlines():
        if line.startswith("RESULT"):
            kv = key_values(line)
            found[int(kv["renderer"])] = (int(kv["title_hwm_kb"]), int(kv["run_hwm_kb"]))
    return found


def audio(s, quick):
    out = s.run("audio", [os.path.join(s.bench, "bench_audio"), "4" if quick else "10"]) or ""
    found = {}
    patterns = {"main": r"main thread \(decode \+ refill\): [\d.]+ ms CPU = ([\d.]+) %",
                "process": r"whole process: ([\d.]+) %", "tune": r"the tune's own share .*: ([\d.-]+) %",
                "latency": r"first non-silent output sample, \d+ plays: mean [\d.]+ ms, median ([\d.]+) ms"}
    for key, pattern in patterns.items():
        m = re.search(pattern, out)
        if m:
            found[key] = float(m.group(1))
    return found


def server_load(s, quick):
    out = s.run("score-server", ["bash", os.path.join(HERE, "score_server_load.sh"), s.a.build],
                env={"VB_LOAD_SECONDS": "5" if quick else "10"}) or ""
    found = {}
    for name in ("steady", "rising"):
        m = re.search(r"^%s: ([\d.]+) exchanges/s, p99 (\S+), errors: (.*)$" % name, out, re.M)
        if m:
            found[name] = (float(m.group(1)), m.group(2), m.group(3).strip())
    return found


def busy_ticks():
    with open("/proc/stat") as f:
        cpu = [int(v) for v in f.readline().split()[1:]]
    idle = cpu[3] + cpu[4]
    return sum(cpu) - idle, sum(cpu)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, gl="", sdl="", target=""):
        self.rows.append((what, gl, sdl, target))

    def section(self, title):
        self.rows.append((title, None, None, None))

    def print(self):
        heads = ("", "OpenGL (0)", "2D renderer (1)", "target")
        widths = [max(len(str(r[i] or "")) for r in self.rows + [heads]) for i in range(4)]
        line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, heads))
        print(line)
        print("-" * len(line))
        for r in self.rows:
            if r[1] is None:
                print(r[0])
            else:
                print("  ".join("%-*s" % (w, c) for w, c in zip(widths, r)))


def frame_cells(found, screen, pacing, show):
    return [show(found[(screen, pacing, r)]) if (screen, pacing, r) in found else "failed" for r in (0, 1)]


def main():
    a = parse_args()
    if not a.no_build:
        subprocess.run(["cmake", "--build", a.build, "-j2", "--target"] + TARGETS, check=True, stdout=subprocess.DEVNULL)
    s = Suite(a)
    load_before = open("/proc/loadavg").read().split()[:3]
    busy0, total0 = busy_ticks()
    started = time.monotonic()

    print("Running the benchmarks (%s):" % ("quick" if a.quick else "full"), flush=True)
    frames = screens(s, a.quick)
    starts = startup(s, a.quick)
    peaks = memory(s)
    draw = s.google("frame", "bench_frame")
    play = s.google("play", "bench_play")
    score = s.google("scores", "bench_scores")
    sound = audio(s, a.quick)
    load = {} if a.quick or a.no_server else server_load(s, a.quick)

    busy1, total1 = busy_ticks()
    t = Table()
    for screen, label in (("title", "Title frame"), ("run", "Heavy run frame (40 objects, 20 birds, 2000 particles)")):
        t.section(label)
        run_target = "main <= 0.5 ms" if screen == "run" else ""
        t.add("  60 fps pacing: main thread ms/frame",
              *frame_cells(frames, screen, "paced", lambda v: v["main_ms_per_frame"]), run_target)
        t.add("  60 fps pacing: whole process ms/frame (% of a core)",
              *frame_cells(frames, screen, "paced", lambda v: "%s (%s %%)" % (v["cpu_ms_per_frame"], v["cpu_pct"])),
              "title <= 0.8 x best peer" if screen == "title" else "")
        t.add("  60 fps pacing: frames a second",
              *frame_cells(frames, screen, "paced", lambda v: v["fps"]))
        t.add("  uncapped: frames a second", *frame_cells(frames, screen, "uncapped", lambda v: v["fps"]))
        t.add("  uncapped: main thread ms/frame",
              *frame_cells(frames, screen, "uncapped", lambda v: v["main_ms_per_frame"]), run_target)
        t.add("  uncapped: whole process ms/frame",
              *frame_cells(frames, screen, "uncapped", lambda v: v["cpu_ms_per_frame"]))
    t.section("Start and memory")
    t.add("  start to first presented frame, median ms (min-max)",
          *[("%.1f (%.1f-%.1f), %d runs" % (v[1], v[2], v[3], v[0])) if v else "failed"
            for v in (starts.get(0), starts.get(1))])
    bare = starts.get("bare")
    t.add("  the same / a bare SDL window with a GL context (%s ms)" % ("%.1f" % bare[1] if bare else "failed"),
          *[("%.2f" % (v[1] / bare[1])) if v and bare else "failed" for v in (starts.get(0), starts.get(1))],
          "<= 1.15")
    t.add("  peak RSS (VmHWM) MiB: at the title / after a run",
          *[("%.1f / %.1f" % (v[0] / 1024, v[1] / 1024)) if v else "failed" for v in (peaks.get(0), peaks.get(1))])
    t.section("Drawing and gameplay (main thread CPU)")
    us = lambda d, k: ("%.1f us" % d[k][0]) if k in d else "failed"
    t.add("  1000 rotated 8 x 8 images: submitted", us(draw, "BM_ThousandTexturedQuads/0"),
          us(draw, "BM_ThousandTexturedQuads/1"))
    t.add("  1000 rotated 8 x 8 images: submitted and presented", us(draw, "BM_ThousandTexturedQuadsPresented/0"),
          us(draw, "BM_ThousandTexturedQuadsPresented/1"))
    t.add("  heavy run gameplay (StepRun, drawn, not presented)", us(play, "BM_HeavyRunFrame"), "", "<= 500 us")
    t.add("    the same, particles undrawn", us(play, "BM_HeavyRunFrameUndrawnParticles"))
    t.add("    the same, nothing drawn", us(play, "BM_HeavyRunFrameNothingDrawn"))
    t.add("  pixel test, rotated 64 x 64 frames overlapping", us(play, "BM_PixelTestRotatedOverlap"), "", "<= 20 us")
    t.add("  pixel test, rotated 64 x 64 frames near miss", us(play, "BM_PixelTestRotatedNearMiss"), "", "<= 20 us")
    t.section("Scores")
    t.add("  cipher round trip, player text (28 chars)", us(score, "BM_CipherRoundTripPlayerText"))
    t.add("  cipher round trip, full board (ten rows)", us(score, "BM_CipherRoundTripBoard"))
    t.add("  save round trip in memory", us(score, "BM_SaveRoundTripInMemory"))
    file_trip = score.get("BM_SaveRoundTripFile")
    t.add("  save round trip through the file (CPU, wall)",
          ("%.1f us, %.1f us" % file_trip) if file_trip else "failed")
    t.section("Sound (OpenAL's wave writer as the device)")
    pct = lambda k: ("%.3f %%" % sound[k]) if k in sound else "failed"
    t.add("  tune streaming, main thread, % of a core", pct("main"), "", "< 0.5 %")
    t.add("  tune streaming, whole process / the tune's own share", "%s / %s" % (pct("process"), pct("tune")))
    t.add("  PlaySound to first sound out, median",
          ("%.1f ms" % sound["latency"]) if "latency" in sound else "failed", "", "<= 25 ms")
    if load:
        t.section("Score server (wrk, 64 connections, loopback)")
        for name, label in (("steady", "repeated bests"), ("rising", "one in ten a new best")):
            v = load.get(name)
            t.add("  %s: exchanges/s, p99, errors" % label, "%.0f/s, p99 %s, errors: %s" % v if v else "failed",
                  "", ">= 5000/s, p99 <= 20 ms")

    print()
    t.print()
    slow = ["%s on renderer %d" % (screen, r) for (screen, pacing, r), v in sorted(frames.items())
            if pacing == "paced" and float(v["fps"]) < 57]
    if slow:
        print("\nThe 60 fps pacing was not held (%s): the machine was too busy for the paced figures to be the "
              "cost of 60 frames a second." % ", ".join(slow))
    cores = os.cpu_count()
    print("\nMachine: %d cores; load average %s before, %s after; all cores %.0f %% busy over the %.0f s run "
          "(these benchmarks included)." % (cores, " ".join(load_before), " ".join(open("/proc/loadavg").read().split()[:3]),
                                            100.0 * (busy1 - busy0) / max(1, total1 - total0), time.monotonic() - started))
    print("Raw output: %s" % s.out)
    for f in s.failures:
        print("FAILED " + f)
    return 1 if s.failures else 0


if __name__ == "__main__":
    sys.exit(main())
