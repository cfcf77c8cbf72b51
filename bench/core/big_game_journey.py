#!/usr/bin/env python3
"""A player's journey with a game of a real size, through the real launcher.

Started by big_game_bench.sh (which builds the programs, starts the local
publisher with the big game and a virtual X server). Each step starts
launcher.exe as a player does and drives it as the end-to-end tests do: the
UI dump (SIGUSR1, $LAUNCHER_UI_DUMP) tells what the window shows, and
launcher_ui_step clicks. For each step it prints the wall time, what the
launcher's process read (rchar: bytes through read calls; read_bytes: bytes
fetched from the disk, the page cache being dropped before the step when
DROP_CACHES=1), wrote, its CPU seconds, its peak resident memory (reset at
the step's start) and the bytes the publisher served; and how long the
window took at most to answer a dump request while the step ran (the UI
thread answers them: a long answer is a UI thread held by other work).

  big_game_journey.py WORK BUILD PUBLISHER_PID
"""
import json
import os
import signal
import subprocess
import sys
import time

WORK, BUILD, PUBLISHER_PID = sys.argv[1], sys.argv[2], int(sys.argv[3])
LAUNCHER = os.path.join(BUILD, "project/Launcher/launcher.exe")
UI_STEP = os.path.join(BUILD, "bench/windows/launcher_ui_step")
POST = os.path.join(BUILD, "bench/windows/post_launcher_message")
RECORD = os.path.join(WORK, "kvor_record.jsonl")
DROP_CACHES = os.environ.get("DROP_CACHES", "1") == "1"
TICK = os.sysconf("SC_CLK_TCK")
# HEAPTRACK_DIR=DIR records every launcher's allocations with heaptrack (its
# figures of resident memory then include heaptrack's own).
HEAPTRACK_DIR = os.environ.get("HEAPTRACK_DIR", "")
HEAPTRACK_PRELOAD = "/usr/lib/heaptrack/libheaptrack_preload.so"
MSG_EXIT_LAUNCHER = 2028
GAME = "Valdrenth Game"


def say(text):
    print(text, flush=True)


def proc_figures(pid):
    figures = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, value = line.split(":")
            figures[key] = int(value)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    figures["cpu_s"] = (int(fields[11]) + int(fields[12])) / TICK
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmHWM:", "VmRSS:", "Threads:")):
                key, value = line.split(":")
                figures[key] = int(value.split()[0])
    return figures


def serve_next_version():
    """The publisher serves the next game version once it says so (until
    then its mirror is being rebuilt)."""
    out = os.path.join(WORK, "publisher.out")
    with open(out) as f:
        before = f.read().count("serving ")
    os.kill(PUBLISHER_PID, signal.SIGHUP)
    while True:
        with open(out) as f:
            if f.read().count("serving ") > before:
                return
        time.sleep(0.05)


def drop_caches():
    if not DROP_CACHES:
        return
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
    except OSError as error:
        say(f"  (page cache not dropped: {error})")


class Launcher:
    started = 0

    def __init__(self, app):
        self.app = app
        self.dump = os.path.join(WORK, "ui_dump.jsonl")
        env = dict(os.environ)
        self.record = os.path.join(WORK, "launcher_record.txt")
        if os.path.exists(self.record):
            os.remove(self.record)
        env.update({
            "LAUNCHER_RECORD": self.record,
            "HOME": os.path.join(WORK, "home"),
            "XDG_CONFIG_HOME": os.path.join(WORK, "config"),
            "XDG_DATA_HOME": os.path.join(WORK, "data"),
            "XDG_RUNTIME_DIR": os.path.join(WORK, "run"),
            "LANG": "C",
            "http_proxy": "http://127.0.0.1:9",
            "https_proxy": "http://127.0.0.1:9",
            "no_proxy": "127.0.0.1,localhost",
            "LAUNCHER_UI_DUMP": self.dump,
            "LAUNCHER_BROWSER_ENGINE": os.path.join(WORK, "no-browser-engine"),
            "KVOR_RECORD": RECORD,
        })
        if HEAPTRACK_DIR:
            # heaptrack's recorder in the launcher's process, one raw record
            # a start (heaptrack_interpret, then heaptrack_print, read them).
            Launcher.started += 1
            env["LD_PRELOAD"] = HEAPTRACK_PRELOAD
            env["DUMP_HEAPTRACK_OUTPUT"] = os.path.join(HEAPTRACK_DIR, f"launcher.{Launcher.started}.raw")
        self.log = open(os.path.join(WORK, "launcher.log"), "a")
        self.process = subprocess.Popen([os.path.join(app, "launcher.exe")], cwd=app, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        self.longest_answer_ms = 0.0
        self.slow_answers = 0
        self.answers = 0
        # SIGUSR1 ends a program that has not set up its handler yet: the
        # dumps are asked for once the main window is registered.
        while not self.registered():
            if self.process.poll() is not None:
                raise RuntimeError(f"the launcher ended at its start ({self.process.returncode})")
            time.sleep(0.005)

    def registered(self):
        try:
            with open(self.record) as f:
                return "main_window_registered" in f.read()
        except FileNotFoundError:
            return False

    def reset_peak(self):
        with open(f"/proc/{self.pid}/clear_refs", "w") as f:
            f.write("5\n")

    def ask_dump(self, timeout=120.0):
        """The window's dump as a list of controls, with the answer's time."""
        try:
            os.remove(self.dump)
        except FileNotFoundError:
            pass
        asked = time.monotonic()
        os.kill(self.pid, signal.SIGUSR1)
        while time.monotonic() - asked < timeout:
            if self.process.poll() is not None:
                return None
            try:
                with open(self.dump) as f:
                    lines = f.read().splitlines()
                if lines and json.loads(lines[-1]).get("end"):
                    ms = (time.monotonic() - asked) * 1000
                    self.answers += 1
                    self.longest_answer_ms = max(self.longest_answer_ms, ms)
                    if ms > 1000:
                        self.slow_answers += 1
                    return [json.loads(line) for line in lines]
            except (FileNotFoundError, json.JSONDecodeError):
                pass
            time.sleep(0.002)
        self.slow_answers += 1
        self.longest_answer_ms = max(self.longest_answer_ms, timeout * 1000)
        return None

    def main_button(self):
        dump = self.ask_dump()
        for control in dump or []:
            if control.get("name") == "btn_game" and control.get("window") == "Launcher":
                if control.get("enabled") and control.get("window_shown"):
                    return control.get("text_id")
                return "(not shown)"
        return None

    def step(self, action, window, name, text_id="-", timeout=3600):
        """A click (or a wait) by launcher_ui_step; its longest dump answer counts."""
        if not self.try_step(action, window, name, text_id, timeout):
            raise RuntimeError(f"{action} {window}/{name} {text_id} failed")

    def try_step(self, action, window, name, text_id="-", timeout=3600):
        """As step, but False when the control did not show as wanted within
        |timeout| seconds (the launcher went on by itself)."""
        out = subprocess.run([UI_STEP, str(self.pid), self.dump, action, window, name, text_id, str(timeout)],
                             capture_output=True, text=True)
        for line in out.stdout.splitlines():
            if line.startswith("dump_max_ms "):
                self.longest_answer_ms = max(self.longest_answer_ms, float(line.split()[1]))
        if out.returncode not in (0, 1):
            raise RuntimeError(f"{action} {window}/{name} {text_id} failed: {out.stdout} {out.stderr}")
        return out.returncode == 0

    def exit(self):
        if self.process.poll() is None:
            subprocess.run([POST, str(MSG_EXIT_LAUNCHER)], check=False)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def game_starts():
    try:
        with open(RECORD) as f:
            return [json.loads(line) for line in f if '"start"' in line]
    except FileNotFoundError:
        return []


def end_game(start):
    pid = start["pid"]
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(1000):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.01)


class Measured:
    """A step's figures from its start to its end (the launcher's process)."""

    def __init__(self, launcher, title, from_start=False):
        self.launcher = launcher
        self.title = title
        self.before = proc_figures(launcher.pid)
        if from_start:  # the process's whole life so far
            self.before = {key: 0 for key in self.before}
        launcher.reset_peak()
        launcher.longest_answer_ms = 0
        launcher.slow_answers = 0
        launcher.answers = 0
        self.start = time.monotonic()

    def end(self, extra="", after=None):
        wall = time.monotonic() - self.start
        after = after or proc_figures(self.launcher.pid)
        l = self.launcher
        say(f"{self.title}: wall {wall:.1f} s, cpu {after['cpu_s'] - self.before['cpu_s']:.1f} s, "
            f"rchar {(after['rchar'] - self.before['rchar']) / 1e6:.1f} MB, "
            f"read_bytes {(after['read_bytes'] - self.before['read_bytes']) / 1e6:.1f} MB, "
            f"write_bytes {(after['write_bytes'] - self.before['write_bytes']) / 1e6:.1f} MB, "
            f"syscr {after['syscr'] - self.before['syscr']}, syscw {after['syscw'] - self.before['syscw']}, "
            f"peak RSS {after['VmHWM'] / 1024:.1f} MiB, threads {after['Threads']}, "
            f"dump answers {l.answers} (longest {l.longest_answer_ms:.0f} ms, "
            f"{l.slow_answers} over 1 s){extra}")
        return wall


def wait_for(launcher, done, what, timeout=7200, period=0.25, probe=False):
    """Polls until done() holds; with |probe| the window is asked for a dump
    each time (done() may ask for its own)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if launcher.process.poll() is not None:
            raise RuntimeError(f"the launcher ended while waiting for {what}")
        if probe:
            launcher.ask_dump()
        result = done()
        if result:
            return result
        time.sleep(period)
    raise RuntimeError(f"timed out waiting for {what}")


def button_offers(launcher, *text_ids):
    return lambda: (lambda b: b if b in text_ids else None)(launcher.main_button())


def new_game_start(count):
    return lambda: (lambda s: s[count] if len(s) > count else None)(game_starts())


def play_step(app, title, offers, started_before):
    """Starts the launcher, clicks the main button once it offers one of
    |offers| and measures until the game runs."""
    drop_caches()
    launcher = Launcher(app)
    try:
        offered = wait_for(launcher, lambda: new_game_start(started_before)() or button_offers(launcher, *offers)(),
                           f"the main button to offer {offers}")
        m = Measured(launcher, title)
        if isinstance(offered, str):
            launcher.step("click", "Launcher", "btn_game", offered)
        start = wait_for(launcher, new_game_start(started_before), "the game to start", probe=True)
        m.end()
        end_game(start)
    finally:
        launcher.exit()


def next_start(app, title):
    """A start with the game in place: from the program's start until the
    main button offers the game, then from the click until the game runs
    (the launcher checks the game against the publisher first)."""
    drop_caches()
    t0 = time.monotonic()
    starts = len(game_starts())
    launcher = Launcher(app)
    try:
        m = Measured(launcher, title + ", until START is offered", from_start=True)
        m.start = t0
        wait_for(launcher, button_offers(launcher, "STRING_START_GAME"), "the start button", period=0.05)
        m.end()
        m = Measured(launcher, title + ", from the click on START until the game runs")
        launcher.step("click", "Launcher", "btn_game", "STRING_START_GAME")
        start = wait_for(launcher, new_game_start(starts), "the game to start", period=0.05, probe=True)
        m.end()
        end_game(start)
    finally:
        launcher.exit()


def repair(app, title):
    drop_caches()
    launcher = Launcher(app)
    try:
        wait_for(launcher, button_offers(launcher, "STRING_START_GAME"), "the start button")
        launcher.step("click", "Launcher", "btn_settings")
        launcher.step("click", "SettingForm", "1")
        m = Measured(launcher, title)
        launcher.step("click", "SettingForm", "btn_repair_game")
        seen_busy = [False]

        def repaired():
            button = launcher.main_button()
            if button != "STRING_START_GAME":
                seen_busy[0] = True
                return False
            return seen_busy[0]
        wait_for(launcher, repaired, "the repair to end")
        m.end()
    finally:
        launcher.exit()


def kill_in_move_and_restart(app, title):
    """A first install killed once its files are being moved into the game
    folder (the apply list is written after the first moves), then a start
    that completes it."""
    drop_caches()
    # The first file of the map in its order is the first one moved.
    first_moved = os.path.join(app, GAME, "Data", "StreamingAssets", "config.json")
    starts = len(game_starts())
    launcher = Launcher(app)
    try:
        wait_for(launcher, button_offers(launcher, "STRING_GET_GAME"), "the install button")
        m = Measured(launcher, title + " (until killed)")
        launcher.step("click", "Launcher", "btn_game", "STRING_GET_GAME")
        probed = time.monotonic()
        while not os.path.exists(first_moved):
            if launcher.process.poll() is not None or len(game_starts()) > starts:
                raise RuntimeError("the install ended before its move phase was seen")
            if time.monotonic() - probed > 0.25:
                launcher.ask_dump()
                probed = time.monotonic()
            time.sleep(0.001)
        last = proc_figures(launcher.pid)
        launcher.process.kill()
        m.end(after=last)
        launcher.process.wait()
    finally:
        launcher.exit()
    moved = sum(len(files) for _, _, files in os.walk(os.path.join(app, GAME)))
    waiting = sum(len(files) for _, _, files in os.walk(os.path.join(app, "update")))
    say(f"  killed with {moved} files in the game folder, {waiting} in the update folder")
    # The restart takes the unfinished install up by itself or offers it
    # on the main button: measured from the program's start to the game's.
    drop_caches()
    t0 = time.monotonic()
    launcher = Launcher(app)
    try:
        m = Measured(launcher, title + " (restart, from the program's start until the game runs)", from_start=True)
        m.start = t0
        offers = ("STRING_DOWNLOAD_CONTINUE", "STRING_GET_GAME", "STRING_START_GAME", "STRING_UPDATE_GAME")
        clicked = None
        while True:
            offered = wait_for(launcher, lambda: new_game_start(starts)() or button_offers(launcher, *offers)(),
                               "the game or the main button")
            if not isinstance(offered, str):
                start = offered
                break
            # The button offers CONTINUE for a moment while the launcher takes
            # the install up by itself; the install then goes on into the game
            # and the window hides, so the offer is clicked only while it
            # stays, and a click that finds it gone waits for the game again.
            if launcher.try_step("click", "Launcher", "btn_game", offered, timeout=20):
                clicked = offered
                start = wait_for(launcher, new_game_start(starts), "the game to start", probe=True)
                break
        m.end(extra=f", {'the main button offered ' + clicked if clicked else 'taken up without a click'}")
        end_game(start)
    finally:
        launcher.exit()


def main():
    app = os.path.join(WORK, "app")
    steps = os.environ.get("STEPS", "install,next,update,next,repair,kill").split(",")
    for step in steps:
        if step == "install":
            play_step(app, "first install", ("STRING_GET_GAME",), len(game_starts()))
        elif step == "next":
            next_start(app, "next start, game in place")
        elif step == "update":
            serve_next_version()
            play_step(app, "update", ("STRING_UPDATE_GAME",), len(game_starts()))
        elif step == "repair":
            repair(app, "repair")
        elif step == "kill":
            subprocess.run(["rm", "-rf", os.path.join(app, GAME)], check=True)
            kill_app = os.path.join(WORK, "app2")
            subprocess.run(["cp", "-a", os.path.join(WORK, "app_fresh"), kill_app], check=True)
            kill_in_move_and_restart(kill_app, "install killed while moving")
        else:
            raise SystemExit(f"unknown step {step}")


if __name__ == "__main__":
    main()
