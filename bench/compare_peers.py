#!/usr/bin/python3
"""The side-by-side comparison: the same scene drawn by this engine
(build/bench/bench_peer_scene) and by the peer programs in a folder outside
this repository (a LÖVE game and an SFML program), run one after another in
one sitting under one Xvfb, in alternating order, and measured the same way
for every program: the main thread and the whole process from /proc at the
moments each program marks the start and the end of its window, and its
frame rate.

The scene is an 800 x 600 window of 25 rows of a strip drawn three times
each, three turning sun layers and N rotated 8 x 8 sprites; the strip is the
game's own bar.png (800 x 64, made RGBA with its magenta transparent) or the
peers' 800 x 32 strip. Each configuration runs uncapped and under a 60 fps
sleep limiter. With the game's strip the game's own frames run beside the
peers (build/bench/bench_screens): its real title at N = 0 and its heavy run
frame (40 objects, 20 birds, 2000 particles) at N = 2000, uncapped and at
the game's own 60 fps pacing. The end of the report checks each of the
engine's speed targets as a ratio to the best peer (or, for the second
back-end, to the OpenGL one).

    bench/compare_peers.py [--peers DIR] [--rounds 2] [--dur 5] [--quick] ...

Installs what the peers need (love, libsfml-dev, python3-pil) when missing,
builds the SFML peer and the peers' art under BUILD/peers, prints every
figure as it is measured, then the medians and the ratio ours / best peer.
"""
import argparse
import itertools
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(HERE)
PEER_PACKAGES = ["love", "libsfml-dev", "python3-pil", "xvfb", "g++", "imagemagick"]
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--peers", default=os.path.join(CHECKOUT, "..", "shared", "peers"),
                   help="folder of the peer programs (default ../shared/peers beside the checkout)")
    p.add_argument("--build", default=os.path.join(CHECKOUT, "build"), help="the default preset's build folder")
    p.add_argument("--rounds", type=int, help="alternating rounds; medians are taken over them (default 2)")
    p.add_argument("--warm", type=float, default=1.0, help="seconds of warm-up before each window")
    p.add_argument("--dur", type=float, help="seconds in each measuring window (default 5)")
    p.add_argument("--n", help="sprite counts (default 0,1000,2000,10000)")
    p.add_argument("--modes", default="uncapped,cap", help="uncapped and/or cap (60 fps)")
    p.add_argument("--strips", default="game,peer", help="game (bar.png, 800 x 64) and/or peer (800 x 32)")
    p.add_argument("--renderers", default="0", help="this engine's back-ends to run: 0 OpenGL, 1 the 2D renderer")
    p.add_argument("--no-title", action="store_true", help="leave out the game's real title and run frames")
    p.add_argument("--quick", action="store_true", help="one round of 3 s windows, N = 0 and 1000, unless given")
    p.add_argument("--no-install", action="store_true", help="do not install missing packages")
    p.add_argument("--no-build", action="store_true", help="do not build this engine's programs")
    p.add_argument("--shots", metavar="DIR", help="save a screenshot of each program's first window here")
    a = p.parse_args()
    quick = {"rounds": 1, "dur": 3.0, "n": "0,1000"}
    full = {"rounds": 2, "dur": 5.0, "n": "0,1000,2000,10000"}
    for key, value in (quick if a.quick else full).items():
        if getattr(a, key) is None:
            setattr(a, key, value)
    a.n = [int(v) for v in a.n.split(",")]
    a.modes = a.modes.split(",")
    a.strips = a.strips.split(",")
    a.renderers = [int(v) for v in a.renderers.split(",")]
    a.peers = os.path.abspath(a.peers)
    a.build = os.path.abspath(a.build)
    return a


def install_missing(packages):
    missing = [p for p in packages
               if "ok installed" not in subprocess.run(["dpkg-query", "-W", "-f=${Status}", p],
                                                       capture_output=True, text=True).stdout]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    print("Installing:", " ".join(missing), flush=True)
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def newer(target, *sources):
    return os.path.exists(target) and all(os.path.getmtime(target) >= os.path.getmtime(s) for s in sources)


def prepare_peers(a, work):
    """The SFML binary, the art for both strips, and a LÖVE game folder per strip."""
    os.makedirs(work, exist_ok=True)
    sfml = os.path.join(work, "sfml")
    source = os.path.join(a.peers, "sfml.cpp")
    if not newer(sfml, source, os.path.join(a.peers, "scene.h"), os.path.join(a.peers, "measure.h")):
        subprocess.run(["g++", "-O2", "-std=c++17", source, "-I", a.peers, "-o", sfml,
                        "-lsfml-graphics", "-lsfml-window", "-lsfml-system", "-lGL"], check=True)   # glGetString
    peer_strip = os.path.join(work, "peer-strip")
    os.makedirs(os.path.join(peer_strip, "assets"), exist_ok=True)
    subprocess.run(["/usr/bin/python3", os.path.join(a.peers, "make_assets.py")], cwd=peer_strip, check=True,
                   stdout=subprocess.DEVNULL)
    game_strip = os.path.join(work, "game-strip")
    os.makedirs(os.path.join(game_strip, "assets"), exist_ok=True)
    for name in ("sun.png", "particle.png"):
        shutil.copy(os.path.join(peer_strip, "assets", name), os.path.join(game_strip, "assets", name))
    make_rgba_bar(os.path.join(CHECKOUT, "system", "m013", "bar.png"), os.path.join(game_strip, "assets", "bar.png"))
    folders = {}
    for strip, art in (("peer", peer_strip), ("game", game_strip)):
        love = os.path.join(work, "love-" + strip)
        os.makedirs(love, exist_ok=True)
        for name in ("main.lua", "conf.lua"):
            shutil.copy(os.path.join(a.peers, "love", name), love)
        shutil.rmtree(os.path.join(love, "assets"), ignore_errors=True)
        shutil.copytree(os.path.join(art, "assets"), os.path.join(love, "assets"))
        folders[strip] = {"assets": os.path.join(art, "assets"), "love": love}
    return sfml, folders


def make_rgba_bar(source, target):
    from PIL import Image
    image = Image.open(source).convert("RGBA")
    image.putdata([(r, g, b, 0) if (r, g, b) == (255, 0, 255) else (r, g, b, 255) for r, g, b, _ in image.getdata()])
    image.save(target)


def start_xvfb():
    for number in range(70, 200):
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                return server, ":%d" % number
            if server.poll() is not None:
                break
            time.sleep(0.05)
        server.kill()
        server.wait()
    sys.exit("no Xvfb could start")


def cpu_sample(pid):
    """Wall time, the whole process's CPU seconds, the main thread's, and the peak RSS in MiB."""
    now = time.monotonic()
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    process = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        main = int(f.read().split()[0]) * 1e-9
    peak = 0.0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                peak = int(line.split()[1]) / 1024.0
    return now, process, main, peak


def run_program(program, env, a, shot=None):
    """One program's window: fps from its own count, CPU from /proc."""
    full_env = dict(os.environ, **env)
    proc = subprocess.Popen(program["cmd"], cwd=program.get("cwd"), env=full_env, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    watchdog = threading.Timer(a.warm + a.dur + 60, proc.kill)
    watchdog.start()
    errors = []
    drain = threading.Thread(target=lambda: errors.extend(proc.stderr), daemon=True)
    drain.start()
    marks, result = [], None
    try:
        for line in proc.stdout:
            if line.startswith("MARK"):
                marks.append(cpu_sample(proc.pid))
                if shot and len(marks) == 1:
                    threading.Timer(0.5, lambda: subprocess.run(["import", "-window", "root", shot],
                                                                 env=full_env, capture_output=True)).start()
            elif line.startswith("RESULT"):
                result = dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
        proc.wait()
    finally:
        watchdog.cancel()
        drain.join(timeout=5)
    if len(marks) != 2 or not result:
        return {"error": "exit %s, %s" % (proc.returncode, "".join(errors[-5:]).strip())}
    (t0, p0, m0, _), (t1, p1, m1, peak) = marks
    frames = int(result["frames"])
    return {"fps": float(result["fps"]), "frames": frames,
            "main_ms": 1000 * (m1 - m0) / frames, "process_ms": 1000 * (p1 - p0) / frames,
            "cpu_pct": 100 * (p1 - p0) / (t1 - t0), "main_pct": 100 * (m1 - m0) / (t1 - t0), "rss_mb": peak}


def programs_for(a, sfml, folders, strip, mode, n):
    assets = folders[strip]["assets"]
    env = {"PEER_N": str(n), "PEER_MODE": mode, "PEER_WARM": str(a.warm), "PEER_DUR": str(a.dur),
           "PEER_ASSETS": assets}
    found = []
    for r in a.renderers:
        found.append({"name": "ours%d" % r, "ours": True, "cmd": [os.path.join(a.build, "bench", "bench_peer_scene")],
                      "env": dict(env, PEER_RENDERER=str(r))})
    found.append({"name": "love", "cmd": ["love", folders[strip]["love"]], "env": env})
    found.append({"name": "sfml", "cmd": [sfml], "env": env})
    # The game's own frames beside the scene they match: the title at N = 0,
    # the heavy run frame (2000 particles) at N = 2000
    screen = {0: "title", 2000: "run"}.get(n)
    if strip == "game" and screen and not a.no_title:
        pacing = "paced" if mode == "cap" else "uncapped"
        for r in a.renderers:
            found.append({"name": "%s%d" % (screen, r), "ours": True, "env": {},
                          "cmd": [os.path.join(a.build, "bench", "bench_screens"), screen, str(r), pacing,
                                  str(a.warm), str(a.dur), "--use-display"]})
    return found


ORDER = ["ours0", "ours1", "love", "sfml", "title0", "title1", "run0", "run1"]
FIGURES = [("fps", "fps", max), ("main_ms", "main ms/frame", min), ("process_ms", "process ms/frame", min),
           ("cpu_pct", "CPU % of a core", min), ("rss_mb", "peak RSS MiB", min)]


def report(a, configs, results):
    print("\nMedians over %d round(s), %g s windows after %g s warm-up; main thread and whole process from /proc."
          % (a.rounds, a.dur, a.warm))
    print("Ratio = ours / best peer: above 1 is more fps, or more CPU, than the best peer.\n")
    header = "%-5s %-8s %6s  %-7s" % ("strip", "mode", "N", "program") + "".join("%18s" % f[1] for f in FIGURES)
    print(header)
    print("-" * len(header))
    for config in configs:
        strip, mode, n = config
        medians = {}
        for name, runs in sorted(results[config].items(), key=lambda item: ORDER.index(item[0])):
            good = [r for r in runs if "error" not in r]
            if good:
                medians[name] = {key: statistics.median(r[key] for r in good) for key, _, _ in FIGURES}
                medians[name]["runs"] = good
        first = True
        for name, m in medians.items():
            cells = "".join("%18s" % spread(m["runs"], key) for key, _, _ in FIGURES)
            print("%-5s %-8s %6s  %-7s%s" % (strip if first else "", mode if first else "", n if first else "", name,
                                              cells))
            first = False
        peers = [medians[p] for p in ("love", "sfml") if p in medians]
        for name in [k for k in medians if k.startswith(("ours", "title", "run"))]:
            if not peers:
                continue
            cells = ""
            for key, _, best in FIGURES:
                cells += "%18s" % ("%.2f" % (medians[name][key] / best(p[key] for p in peers)))
            print("%-5s %-8s %6s  %-7s%s" % ("", "", "", name + "/best", cells))
        slow = [name for name, m in medians.items() if m["fps"] < 57]
        if mode == "cap" and slow:
            print("      below 60 fps under the cap: %s; their CPU %% is not the cost of 60 frames a second"
                  % ", ".join(slow))
        print()


def medians_of(results):
    """{config: {program: {figure: median}}} over the runs that worked."""
    found = {}
    for config, programs in results.items():
        for name, runs in programs.items():
            good = [r for r in runs if "error" not in r]
            if good:
                found.setdefault(config, {})[name] = {key: statistics.median(r[key] for r in good)
                                                      for key, _, _ in FIGURES}
    return found


# The engine's speed targets: (what, config, our program, figure, limit,
# "min" when ours must be at most limit x the best peer, "max" when at least)
TARGETS = [
    ("title uncapped fps >= 1.5 x best peer", ("game", "uncapped", 0), "title", "fps", 1.5, "max"),
    ("heavy run uncapped fps >= 1.5 x best peer (N = 2000)", ("game", "uncapped", 2000), "run", "fps", 1.5, "max"),
    ("title at 60 fps: process CPU <= 0.6 x best peer", ("game", "cap", 0), "title", "cpu_pct", 0.6, "min"),
    ("main thread at N = 1000 <= 0.5 x best peer", ("game", "uncapped", 1000), "ours", "main_ms", 0.5, "min"),
    ("fps at N = 10000 >= 1.5 x best peer", ("game", "uncapped", 10000), "ours", "fps", 1.5, "max"),
    ("heavy run main thread <= 0.5 x best peer (N = 2000)", ("game", "uncapped", 2000), "run", "main_ms", 0.5, "min"),
    ("title peak RSS <= leanest peer", ("game", "cap", 0), "title", "rss_mb", 1.0, "min"),
    ("heavy run peak RSS <= leanest peer", ("game", "cap", 2000), "run", "rss_mb", 1.0, "min"),
]


def report_targets(a, results):
    """Each target as a ratio to the best peer, and the second back-end's
    figures as ratios to the OpenGL back-end's (within 1.2 x: fps at least
    1 / 1.2, CPU and memory at most 1.2)."""
    medians = medians_of(results)
    print("Targets (ratio = ours / best peer; 'ok' when the ratio meets the limit):")
    for what, config, program, key, limit, kind in TARGETS:
        found = medians.get(config, {})
        peers = [found[p][key] for p in ("love", "sfml") if p in found]
        for r in a.renderers:
            ours = found.get("%s%d" % (program, r))
            if not ours or not peers:
                continue
            best = max(peers) if kind == "max" else min(peers)
            ratio = ours[key] / best if best else float("nan")
            met = ratio >= limit if kind == "max" else ratio <= limit
            print("  %-55s renderer %d: %6.2f  %s" % (what, r, ratio, "ok" if met else "MISSED"))
    if 0 in a.renderers and 1 in a.renderers:
        print("Second back-end / OpenGL back-end (within 1.2 x):")
        for what, config, program, key, limit, kind in TARGETS:
            found = medians.get(config, {})
            gl, sdl = found.get(program + "0"), found.get(program + "1")
            if not gl or not sdl or not gl[key]:
                continue
            ratio = sdl[key] / gl[key]
            met = ratio >= 1 / 1.2 if kind == "max" else ratio <= 1.2
            print("  %-55s %6.2f  %s" % (what.split(" >=")[0].split(" <=")[0] + " (" + key + ")", ratio,
                                          "ok" if met else "MISSED"))
    print()


def spread(runs, key):
    values = sorted(r[key] for r in runs)
    fmt = "%.1f" if key in ("fps", "cpu_pct", "rss_mb") else "%.3f"
    median = statistics.median(values)
    if len(values) == 1:
        return fmt % median
    return (fmt % median) + " ±%d%%" % round(100 * (values[-1] - values[0]) / 2 / median) if median else fmt % median


def main():
    a = parse_args()
    if not os.path.isdir(a.peers):
        sys.exit("no peer programs at %s (pass --peers DIR)" % a.peers)
    if not a.no_install:
        install_missing(PEER_PACKAGES)
    if not a.no_build:
        subprocess.run(["cmake", "--build", a.build, "-j2", "--target", "bench_peer_scene", "bench_screens"], check=True,
                       stdout=subprocess.DEVNULL)
    work = os.path.join(a.build, "peers")
    sfml, folders = prepare_peers(a, work)
    if a.shots:
        os.makedirs(a.shots, exist_ok=True)
    configs = list(itertools.product(a.strips, a.modes, a.n))
    results = {c: {} for c in configs}
    server, display = start_xvfb()
    log_path = os.path.join(work, "results-%s.json" % time.strftime("%Y%m%d-%H%M%S"))
    print("Xvfb %s; %d configurations x %d round(s); load average %s" %
          (display, len(configs), a.rounds, open("/proc/loadavg").read().split()[:3]), flush=True)
    try:
        for rnd in range(a.rounds):
            for index, config in enumerate(configs):
                programs = programs_for(a, sfml, folders, *config)
                turn = (rnd + index) % len(programs)   # each program leads in turn
                for program in programs[turn:] + programs[:turn]:
                    shot = None
                    if a.shots and rnd == 0:
                        shot = os.path.join(a.shots, "%s-%s-%s-%d.png" % (program["name"], *config))
                    env = dict(program["env"], DISPLAY=display)
                    r = run_program(program, env, a, shot)
                    results[config].setdefault(program["name"], []).append(r)
                    print("round %d  %-4s %-8s N=%-5d %-7s %s" % (rnd + 1, *config, program["name"],
                                                                   describe(r)), flush=True)
                    with open(log_path, "w") as f:
                        json.dump({"%s %s %d" % c: v for c, v in results.items()}, f, indent=1)
    finally:
        server.terminate()
        server.wait()
    report(a, configs, results)
    report_targets(a, results)
    print("load average after: %s; every run: %s" % (open("/proc/loadavg").read().split()[:3], log_path))


def describe(r):
    if "error" in r:
        return "FAILED: " + r["error"]
    return "fps %.1f  main %.3f ms/frame  process %.3f ms/frame  %.1f %% of a core  peak RSS %.1f MiB" % (
        r["fps"], r["main_ms"], r["process_ms"], r["cpu_pct"], r["rss_mb"])


if __name__ == "__main__":
    main()
