#!/usr/bin/env python3
"""The whole program's frame rate: -timedemo of a generated demo of the
sample level, at the given sizes, detail levels and thread settings, with
the new program against a reference program in one interleaved run.

Each case runs both programs in turn (A B B A ...) and quotes the median of
the pairwise ratios new/reference, so the ratio holds while the machine's
load drifts; beside it the ratio of the processor time the two runs took
(all threads, start-up included), which a machine loaded past its cores
distorts less than the real time. The thread settings of a detail level
take turns within each round too, and the threaded/serial ratio is the
median of the ratios of one round's runs. With --split, a build
configured with -DZORV_FRAMESPLIT=ON is run once a case and its frame
split (the main thread's time by stage) and heap allocations per frame
and per tic are printed.

  bench/timedemo.py --new build/release/bin/Zorv3D --ref ../ref/build/release/bin/Zorv3D \\
      --split build/split/bin/Zorv3D --wad build/release/bin/zorvsample.wad

The demo: the player stands for a second, turns in place for four, walks
and turns through the level for the rest (the level's monsters wake and
fight). Without --ref only the new program is timed (threaded against
serial ratios are still printed).

With --gl the programs are GLZorv3D builds: every program of the run then
draws in a window of the frame's own size on one Xvfb screen the script
starts (larger than the largest size, so that nothing is scaled), with the
swap interval off, and detail levels and thread settings do not apply to
them. --soft names a Zorv3D run in the same rounds and the same X screen
(a window, --soft-detail and --soft-threads, by default 32-bit threaded),
and new/soft is the ratio of the OpenGL program's rate to it.

  bench/timedemo.py --gl --new build/release/bin/GLZorv3D --ref ../ref/build/release/bin/GLZorv3D \\
      --soft build/release/bin/Zorv3D --split build/split/bin/GLZorv3D --wad build/release/bin/zorvsample.wad
"""

import argparse
import os
import re
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

DEMOVERSION = 206
TICRATE = 35


def make_demo(tics, walk=True, skill=2):
    """A demo of episode 1, map 1: standing, turning, then (with walk)
    walking and turning."""
    header = b"DEMO" + bytes([DEMOVERSION, skill, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0])
    cmds = []
    for t in range(tics):
        if t < TICRATE:
            cmd = (0, 0, 0)  # standing
        elif t < 5 * TICRATE or not walk:
            cmd = (0, 0, 640)  # turning in place, a turn in about three seconds
        else:
            # Walking: forward with a slow turn and a strafe that changes side.
            w = t - 5 * TICRATE
            cmd = (25, 10 if (w // 70) % 2 else -10, 300 if (w // 105) % 2 else -200)
        forward, side, turn = cmd
        cmds.append(struct.pack("<bbhBBhBBBB", forward, side, turn, 0, 0, 0, 0, 0, 0, 0))
    return header + b"".join(cmds) + b"\x80"


def settings(detail, threads):
    # A window of the frame's own size: the headless display has one mode
    # (1024x768), and full screen would time SDL's software scaler too.
    # The OpenGL program's window likewise, with the swap interval off.
    return ("[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n"
            f"detaillevel={detail}\r\nusemultithread={threads}\r\n"
            "allowlowdetails=1\r\nallowhidetails=1\r\ndisplaydiskbusyicon=0\r\nsoft_fullscreen=2\r\n"
            "gl_fullscreen=0\r\ngl_windowxpos=0\r\ngl_windowypos=0\r\n"
            "\r\n[OpenGL]\r\ngl_screensync=0\r\n")


class XServer:
    """One Xvfb screen for the whole run, on a display number it picks."""

    def __init__(self, width, height):
        if not shutil.which("Xvfb"):
            sys.exit("--gl needs Xvfb (the Debian package xvfb)")
        r, w = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Program:
    def __init__(self, name, binary, wad, root, display=None, gl=False, detail=None, threads=None):
        self.name = name
        self.folder = os.path.join(root, name)
        # On an X screen (display) or on SDL's dummy video driver; a fixed
        # detail level and thread setting, or those of the case.
        self.display, self.detail, self.threads = display, detail, threads
        self.exe = "GLZorv3D" if gl else "Zorv3D"
        os.makedirs(self.folder)
        shutil.copy2(binary, os.path.join(self.folder, self.exe))
        shutil.copy2(wad, os.path.join(self.folder, os.path.basename(wad)))

    def run(self, demo, size, detail, threads, timeout):
        if self.detail is not None:
            detail, threads = self.detail, self.threads
        with open(os.path.join(self.folder, "Zorv3D.ini"), "w", newline="") as f:
            f.write(settings(detail, threads))
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        if self.display:
            env.pop("SDL_VIDEODRIVER", None)
            # Mesa's own swap-interval default, off as well.
            env.update(DISPLAY=self.display, vblank_mode="0")
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
        args = [f"./{self.exe}", "-timedemo", demo, "-geom", size, "-nosound", "-nomusic", "-windowed"]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        r = subprocess.run(args, cwd=self.folder, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        # The processor time of the whole run (start-up included), all
        # threads: on a loaded machine a steadier figure than the real time.
        self.cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        out = r.stdout.decode("latin-1")
        m = re.search(r"timed (\d+) gametics in (\d+) realtics", out)
        if not m or int(m.group(2)) <= 0:
            sys.exit(f"{self.name}: no timed figure for {size} detail {detail} threads {threads}:\n{out[-2000:]}")
        return int(m.group(1)) * TICRATE / int(m.group(2)), out


def split_lines(out):
    """The frame split and allocation lines a ZORV_FRAMESPLIT build prints."""
    lines = out.replace("\r", "").split("\n")
    for i, l in enumerate(lines):
        if l.startswith("Frame split:"):
            block = [l]
            for k in lines[i + 1:]:
                # The table, the program's allocations and the libraries' own.
                if k.startswith("  ") or k.startswith("Heap allocations") or k.startswith("Library heap"):
                    block.append(k)
                    if k.startswith("Library heap"):
                        break
                else:
                    break
            return block
    return ["(no frame split printed: is --split a ZORV_FRAMESPLIT build?)"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--new", required=True, help="the program to measure")
    ap.add_argument("--ref", help="the reference program, run interleaved with the new one")
    ap.add_argument("--split", help="a ZORV_FRAMESPLIT build of the new program")
    ap.add_argument("--wad", required=True, help="the sample data set (zorvsample.wad)")
    ap.add_argument("--gl", action="store_true", help="--new, --ref and --split are GLZorv3D builds (on Xvfb)")
    ap.add_argument("--soft", help="with --gl: a Zorv3D run in the same rounds, on the same X screen")
    ap.add_argument("--soft-detail", type=int, default=3, help="the detail level of the --soft runs (3: 32-bit)")
    ap.add_argument("--soft-threads", type=int, default=1, help="the thread setting of the --soft runs")
    ap.add_argument("--sizes", help="default 320x200,1920x1080; with --gl 640x480,1280x720")
    ap.add_argument("--details", help="default 0,1,2,3,4,5; with --gl 3 (the OpenGL program has no detail levels)")
    ap.add_argument("--threads", help="default 0,1; with --gl 1")
    ap.add_argument("--rounds", type=int, default=3, help="runs of each program a case")
    # The level's first second (its wipe) takes the same real time in every
    # run: long demos keep it a small part of the figure. The figure counts
    # real time in tics (1/35 s), so a run of a few hundred real tics keeps
    # that step below half a percent.
    ap.add_argument("--tics", default="35000,3500", help="demo length in tics for each size")
    ap.add_argument("--demo", choices=["walk", "turn"], default="walk",
                    help="walk: stand, turn, then walk and turn; turn: stand, then turn in place")
    ap.add_argument("--timeout", type=int, default=600)
    a = ap.parse_args()
    if a.soft and not a.gl:
        sys.exit("--soft goes with --gl")
    a.sizes = a.sizes or ("640x480,1280x720" if a.gl else "320x200,1920x1080")
    a.details = a.details or ("3" if a.gl else "0,1,2,3,4,5")
    a.threads = a.threads or ("1" if a.gl else "0,1")

    sizes = a.sizes.split(",")
    tics = [int(t) for t in a.tics.split(",")]
    tics += [tics[-1]] * (len(sizes) - len(tics))
    root = tempfile.mkdtemp(prefix="zorv-timedemo-")
    xserver = None
    try:
        display = None
        if a.gl:
            # A screen larger than every window of the run.
            dims = [tuple(int(v) for v in s_.lower().split("x")) for s_ in sizes]
            xserver = XServer(max(w for w, _ in dims) + 64, max(h for _, h in dims) + 64)
            display = xserver.display
        programs = {"new": Program("new", a.new, a.wad, root, display, a.gl)}
        if a.ref:
            programs["ref"] = Program("ref", a.ref, a.wad, root, display, a.gl)
        if a.soft:
            programs["soft"] = Program("soft", a.soft, a.wad, root, display, False, a.soft_detail, a.soft_threads)
        if a.split:
            programs["split"] = Program("split", a.split, a.wad, root, display, a.gl)
        for p in programs.values():
            for n in set(tics):
                with open(os.path.join(p.folder, f"td{n}.lmp"), "wb") as f:
                    f.write(make_demo(n, walk=a.demo == "walk"))

        print(f"# -timedemo of the sample level ({a.demo} demo, {a.tics} tics), {a.rounds} interleaved rounds a case, "
              f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.1f} at the start")
        if a.gl:
            print(f"# GLZorv3D in a window on Xvfb {display}, swap interval off"
                  + (f"; soft: Zorv3D detail {a.soft_detail} threads {a.soft_threads} on the same screen"
                     if a.soft else ""))
        results = {}
        splits = []
        for size, n in zip(sizes, tics):
            demo = f"td{n}"
            for detail in [int(d) for d in a.details.split(",")]:
                threadlist = [int(t) for t in a.threads.split(",")]
                # Every round runs each thread setting, serial and threaded
                # side by side (in turn forwards and backwards), so that the
                # threaded/serial ratio pairs runs made under the same load.
                runs = {t: {"new": [], "ref": [], "ratios": [], "cpuratios": [], "soft": [], "softratios": [],
                            "softcpuratios": []} for t in threadlist}
                for r in range(a.rounds):
                    for threads in (threadlist if r % 2 == 0 else threadlist[::-1]):
                        order = ["ref", "new", "soft"] if r % 2 == 0 else ["soft", "new", "ref"]
                        got, cpu = {}, {}
                        for name in order:
                            if name in programs:
                                got[name] = programs[name].run(demo, size, detail, threads, a.timeout)[0]
                                cpu[name] = programs[name].cpu
                        k = runs[threads]
                        k["new"].append(got["new"])
                        if "ref" in got:
                            k["ref"].append(got["ref"])
                            k["ratios"].append(got["new"] / got["ref"])
                            k["cpuratios"].append(cpu["ref"] / cpu["new"] if cpu["new"] > 0 else 0.0)
                        if "soft" in got:
                            k["soft"].append(got["soft"])
                            k["softratios"].append(got["new"] / got["soft"])
                            k["softcpuratios"].append(cpu["soft"] / cpu["new"] if cpu["new"] > 0 else 0.0)
                for threads in threadlist:
                    k = runs[threads]
                    new, ref, ratios = k["new"], k["ref"], k["ratios"]
                    row = {"new": statistics.median(new), "newmin": min(new), "newmax": max(new), "runs": new}
                    if ref:
                        row["ref"] = statistics.median(ref)
                        row["refruns"] = ref
                        row["ratio"] = statistics.median(ratios)
                        row["ratiomin"], row["ratiomax"] = min(ratios), max(ratios)
                        row["cpuratio"] = statistics.median(k["cpuratios"])
                    results[(size, detail, threads)] = row
                    line = (f"{size:>9}: new {row['new']:8.1f} fps" if a.gl else
                            f"{size:>9} detail {detail} threads {threads}: new {row['new']:8.1f} fps")
                    if ref:
                        line += (f"  ref {row['ref']:8.1f} fps  new/ref {row['ratio']:.2f}x "
                                 f"({row['ratiomin']:.2f}-{row['ratiomax']:.2f})"
                                 f"  processor time ref/new {row['cpuratio']:.2f}x")
                    if k["soft"]:
                        sr = k["softratios"]
                        line += (f"  soft {statistics.median(k['soft']):8.1f} fps  new/soft "
                                 f"{statistics.median(sr):.2f}x ({min(sr):.2f}-{max(sr):.2f})"
                                 f"  processor time soft/new {statistics.median(k['softcpuratios']):.2f}x")
                    print(line, flush=True)
                    if "split" in programs:
                        out = programs["split"].run(demo, size, detail, threads, a.timeout)[1]
                        splits.append((size if a.gl else f"{size} detail {detail} threads {threads}",
                                       split_lines(out)))

        if len(a.threads.split(",")) > 1:
            print("\n# threaded against serial (median of the rounds' ratios, min-max)")
        for size in sizes:
            for detail in [int(d) for d in a.details.split(",")]:
                s, t = results.get((size, detail, 0)), results.get((size, detail, 1))
                if not s or not t:
                    continue
                # The median of the ratios of the runs of one round.
                paired = [b / a_ for a_, b in zip(s["runs"], t["runs"])]
                line = (f"{size:>9} detail {detail}: new {statistics.median(paired):.2f}x "
                        f"({min(paired):.2f}-{max(paired):.2f})")
                if "ref" in s:
                    refpaired = [b / a_ for a_, b in zip(s["refruns"], t["refruns"])]
                    line += f"  ref {statistics.median(refpaired):.2f}x"
                print(line)
        for name, block in splits:
            print(f"\n# frame split, {name}")
            for l in block:
                print(l)
        if splits:
            # Steady play allocates nothing: every case's count after the
            # warm-up, main thread and others, should read 0.
            counts = []
            for name, block in splits:
                for l in block:
                    m = re.match(r"Heap allocations: .*\((\d+)\), (\d+) on other threads", l)
                    if m:
                        counts.append((name, int(m.group(1)), int(m.group(2))))
            busy = [c for c in counts if c[1] or c[2]]
            print(f"\n# heap allocations after the warm-up: {len(counts) - len(busy)} of {len(counts)} cases none")
            for name, main, other in busy:
                print(f"  {name}: {main} on the main thread, {other} on others")
        print(f"\n# load average {os.getloadavg()[0]:.1f} at the end")
    finally:
        if xserver:
            xserver.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
