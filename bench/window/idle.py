#!/usr/bin/env python3
"""What the engine costs in a real window while the game waits for the player.

Starts each given engine build in a window on a private Xvfb display and
measures, on two scenes:
  still  a background and one line of Japanese text at a click wait
  title  the bundled demo's title screen (a click ends the opening movie)
  demo   the bundled demo at its first click wait (start clicked and the
         name taken with Enter by xdotool; the click-wait glyph keeps
         blinking there)
these figures:
  first frame  ms from the start of the process to the first frame shown in
               the mapped window
  CPU          CPU seconds (user + system) over the measured stretch
  presents     frames sent to the display over the measured stretch
  peak memory  the process's peak resident set (VmHWM), MiB
Presents are counted by a small preloaded library (present_counter.c,
compiled here with cc) that wraps every SDL call which puts a frame on the
screen, so builds that present in different ways are counted alike.

Usage:
  bench/window/idle.py ENGINE [ENGINE...] [--seconds 10] [--settle 3]
  e.g. bench/window/idle.py build/velkora ../desktop-base/build/velkora
Needs Xvfb, xdotool, cc and SDL2's headers (tools/dev/install-deps.sh).
Figures from a shared or loaded machine are noisy: compare builds run
side by side, and repeat.
"""
import argparse
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCREEN = (1600, 900)
TICKS = os.sysconf("SC_CLK_TCK")


def png(width, height, pixel):
    """A truecolour PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")


def still_game(folder):
    """A still scene: one background, one line of text, a click wait."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "system.ini"), "w") as f:
        f.write("[WINDOWS]\nWIDTH=800\nHEIGHT=600\nCHARSET=UTF-8\nNO_SAVE=1\n")
    with open(os.path.join(folder, "bg.png"), "wb") as f:
        f.write(png(800, 600, lambda x, y: (40 + x * 150 // 800, 60 + y * 120 // 600, 140)))
    with open(os.path.join(folder, "main.iet"), "w", encoding="utf-8") as f:
        f.write("[lyc id=bg file=bg.png]\n[font left=40 top=480 width=720 height=100]\n"
                "夕焼けの屋上で、彼女は静かに空を見上げていた。\n@\n[jump label=end]\n*end\n[stop]\n")
    return folder


def start_xvfb(log):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                             "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=log, stderr=log)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        byte = os.read(read, 1)
        if not byte:
            raise SystemExit("Xvfb did not start")
        number += byte
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def counters(path):
    with open(path, "rb") as f:
        data = f.read(16)
    return struct.unpack("<QQ", data) if len(data) == 16 else (0, 0)


def window_origin(display, pid):
    """Top-left corner of the engine's window on the screen."""
    env = dict(os.environ, DISPLAY=display)
    ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                         env=env, capture_output=True, text=True, timeout=30).stdout.split()
    out = subprocess.run(["xdotool", "getwindowgeometry", ids[-1]], env=env, capture_output=True,
                         text=True).stdout
    position = out.split("Position:")[1].split()[0]
    x, y = position.split(",")
    return int(x), int(y)


def measure(engine, game, display, scratch, seconds, settle, clicks):
    counter_file = os.path.join(scratch, "presents")
    if os.path.exists(counter_file):
        os.remove(counter_file)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
               LD_PRELOAD=os.path.join(scratch, "libpresent_counter.so"),
               PRESENT_COUNTER_FILE=counter_file, XDG_DATA_HOME=os.path.join(scratch, "data"),
               XDG_RUNTIME_DIR=scratch)
    log = open(os.path.join(scratch, "engine.log"), "w")
    started = time.monotonic_ns()
    proc = subprocess.Popen([os.path.abspath(engine), game], env=env, stdout=log, stderr=log, cwd=scratch)
    try:
        deadline = time.monotonic() + 30
        while not os.path.exists(counter_file) or counters(counter_file)[1] == 0:
            if proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("%s showed no frame (see %s/engine.log)" % (engine, scratch))
            time.sleep(0.01)
        first_ms = (counters(counter_file)[1] - started) / 1e6
        if clicks:
            x0, y0 = window_origin(display, proc.pid)
            for delay, what in clicks:
                time.sleep(delay)
                if isinstance(what, str):  # a key
                    command = ["xdotool", "key", what]
                else:
                    command = ["xdotool", "mousemove", str(x0 + what[0]), str(y0 + what[1]), "click", "1"]
                subprocess.run(command, env=dict(os.environ, DISPLAY=display), check=True)
        time.sleep(settle)
        cpu0, presents0 = cpu_seconds(proc.pid), counters(counter_file)[0]
        time.sleep(seconds)
        cpu1, presents1 = cpu_seconds(proc.pid), counters(counter_file)[0]
        peak = peak_mib(proc.pid)
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        return first_ms, cpu1 - cpu0, presents1 - presents0, peak
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("engines", nargs="+", help="velkora executables to compare")
    parser.add_argument("--seconds", type=float, default=10.0, help="measured stretch (default 10)")
    parser.add_argument("--settle", type=float, default=3.0, help="wait before measuring (default 3)")
    parser.add_argument("--scenes", default="still,title,demo")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="velkora-idle-")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", os.path.join(scratch, "libpresent_counter.so"),
                    os.path.join(HERE, "present_counter.c")] +
                   subprocess.run(["sdl2-config", "--cflags"], capture_output=True, text=True).stdout.split() +
                   ["-lSDL2", "-ldl"], check=True)
    # Per scene: the game, the clicks (delay in s, window position) and the
    # extra seconds until the scene stands still.
    scenes = {
        "still": (still_game(os.path.join(scratch, "still")), [], 0.0),
        # A click ends the opening movie; the title waits with its buttons.
        "title": (os.path.join(ROOT, "examples", "demo"), [(2.5, (640, 466))], 5.0),
        # Then the start button, Enter takes the offered name, and the
        # prologue runs up to its first click wait (the glyph blinks there).
        "demo": (os.path.join(ROOT, "examples", "demo"), [(2.5, (640, 466)), (3.0, (640, 400)), (3.0, "Return")],
                 8.0),
    }
    xvfb_log = open(os.path.join(scratch, "xvfb.log"), "w")
    xvfb, display = start_xvfb(xvfb_log)
    try:
        print("%-8s %-44s %12s %10s %10s %12s" % ("scene", "engine", "first frame", "CPU s", "presents",
                                                  "peak MiB"))
        for scene in args.scenes.split(","):
            game, clicks, extra = scenes[scene]
            for engine in args.engines:
                first, cpu, presents, peak = measure(engine, game, display, scratch, args.seconds,
                                                     args.settle + extra, clicks)
                print("%-8s %-44s %9.0f ms %10.2f %10d %12.1f" % (scene, engine[-44:], first, cpu, presents, peak))
                sys.stdout.flush()
    finally:
        xvfb.terminate()
        xvfb.wait()
    print("(%.0f s measured after %.0f s of settling; CPU s / %.0f = share of one core)" %
          (args.seconds, args.settle, args.seconds))


if __name__ == "__main__":
    main()
