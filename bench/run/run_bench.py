#!/usr/bin/env python3
"""Whole-process benchmarks of a velmora-cli search run.

  run_bench.py PAGES_DIR CLI [CLI ...]

1. The online-play run (13 loopback sites, each answering after 0, 50 and
   300 ms) against two peers measured in the same rounds: the one-site
   run of the same program (MTV mode: the floor), and 13 curl processes
   started at once in the background by one shell. Rounds alternate the
   three; medians and their ratios are printed.
2. Peak memory (max RSS): the one-site run on a page of entries of 64 MiB
   against curl reading the same page to /dev/null, alternating; then the
   online-play run on 13 such pages, with TSV and with JSON output.
3. The proxy path: the online-play run through a tinyproxy of its own
   against the same run direct, with 13 curls through the same proxy and
   13 direct as the peers, in alternating rounds.
Each CLI given is measured in turn (say, the program before and after a
change)."""
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The runs keep their statistics and history in a folder of their own, so
# that neither the user's file nor the runs before weigh on the figures.
STATE = tempfile.TemporaryDirectory()
os.environ["XDG_STATE_HOME"] = STATE.name
PAGES_DIR, CLIS = sys.argv[1], sys.argv[2:]
ROUNDS = 7
ONLINE_TARGETS = [
    "/search.asp?searchword=abc", "/sso.asp?keyword=abc", "/search?q=abc", "/video/abc/", "/so/q_abc",
    "/nisearch/abc", "/mts?wd=abc", "/s?wd=abc", "/search_video/q_abc", "/search.php?keyword=abc/",
    "/jc/qabc", "/s_video/q_+abc", "/search/?type=&q=abc",
]
PAGE_BYTES = (64 << 20) - (64 << 10)  # 64 MiB of entries, under the body cap


class Sites:
    def __init__(self, kind, amount):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "loopback_sites.py"), PAGES_DIR, kind, str(amount)],
            stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.settings = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        for i in range(23):
            self.settings.write(f"site.{i} = 127.0.0.1:{self.port}\n")
        self.settings.close()

    def close(self):
        self.process.kill()
        self.process.wait()
        os.unlink(self.settings.name)


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def medians(runs):
    """Each command of `runs` once to warm up, then ROUNDS rounds that take
    them in turn: the median milliseconds of each."""
    for argv in runs.values():
        timed(argv)
    samples = {name: [] for name in runs}
    for _ in range(ROUNDS):
        for name, argv in runs.items():
            samples[name].append(timed(argv) * 1000)
    return {name: statistics.median(values) for name, values in samples.items()}


def run_times(cli, delays):
    print(f"== {cli}: online-play run, 13 loopback sites; median of {ROUNDS} alternating rounds (ms)")
    print(f"{'delay':>6} {'13 sites':>9} {'one site':>9} {'13 curls':>9} {'vs one site':>12} {'vs curls':>9}")
    for delay in delays:
        sites = Sites("delay", delay)
        try:
            curls = " ".join(f"curl -s -o /dev/null http://127.0.0.1:{sites.port}{t} &" for t in ONLINE_TARGETS)
            runs = {
                "run": [cli, "search", "--settings", sites.settings.name, "abc"],
                "floor": [cli, "search", "--mode", "4", "--settings", sites.settings.name, "abc"],
                "curls": ["sh", "-c", curls + " wait"],
            }
            m = medians(runs)
            print(f"{delay:>4}ms {m['run']:9.1f} {m['floor']:9.1f} {m['curls']:9.1f} "
                  f"{m['run'] / m['floor']:11.2f}x {m['run'] / m['curls']:8.2f}x")
        finally:
            sites.close()


class Tinyproxy:
    """tinyproxy on a free loopback port, with its configuration and log in
    a folder of its own."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        config = os.path.join(self.folder.name, "tinyproxy.conf")
        with open(config, "w") as f:
            f.write(f"Port {self.port}\nListen 127.0.0.1\nTimeout 60\nLogLevel Warning\n"
                    f"LogFile \"{self.folder.name}/log\"\nMaxClients 100\nAllow 127.0.0.1\n")
        self.process = subprocess.Popen(["tinyproxy", "-d", "-c", config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", self.port)) == 0:
                    break
            time.sleep(0.05)
        self.address = f"http://127.0.0.1:{self.port}"

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.folder.cleanup()


def run_proxy(cli):
    print(f"== {cli}: online-play run through tinyproxy, 13 loopback sites at 0 ms; "
          f"median of {ROUNDS} alternating rounds (ms)")
    sites, proxy = Sites("delay", 0), Tinyproxy()
    try:
        urls = [f"http://127.0.0.1:{sites.port}{t}" for t in ONLINE_TARGETS]
        runs = {
            "direct": [cli, "search", "--settings", sites.settings.name, "--proxy", "none", "abc"],
            "proxied": [cli, "search", "--settings", sites.settings.name, "--proxy", proxy.address, "abc"],
            "curls": ["sh", "-c", " ".join(f"curl -s -o /dev/null {u} &" for u in urls) + " wait"],
            "curls proxied": ["sh", "-c", " ".join(f"curl -s -o /dev/null -x {proxy.address} {u} &"
                                                   for u in urls) + " wait"],
        }
        m = medians(runs)
        print(" ".join(f"{name}: {value:.1f}" for name, value in m.items()))
        print(f"the proxy path: run {m['proxied'] / m['direct']:.2f}x its direct run; "
              f"curl {m['curls proxied'] / m['curls']:.2f}x its direct curls; "
              f"proxied run {m['proxied'] / m['curls proxied']:.2f}x the proxied curls")
    finally:
        proxy.close()
        sites.close()


def peak_rss_mib(argv):
    """Max RSS of one child process, in MiB (wait4's own figure for it)."""
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss / 1024, process.returncode


def run_memory(cli):
    sites = Sites("size", PAGE_BYTES)
    try:
        # One page cut as it streams: the run against curl reading the same
        # page to /dev/null, alternating, medians.
        print(f"== {cli}: one-site run (MTV) on a page of 64 MiB of entries: peak memory (goal < 32 MiB)")
        url = f"http://127.0.0.1:{sites.port}/search?searchType=mv&keyword=abc"
        runs = {"run": [cli, "search", "--mode", "4", "--settings", sites.settings.name, "abc"],
                "curl": ["curl", "-s", "-o", "/dev/null", url]}
        samples = {name: [] for name in runs}
        for _ in range(3):
            for name, argv in runs.items():
                samples[name].append(peak_rss_mib(argv)[0])
        run, curl = statistics.median(samples["run"]), statistics.median(samples["curl"])
        print(f"  run: peak {run:.1f} MiB; curl: peak {curl:.1f} MiB; {run / curl:.2f}x curl")
        print(f"== {cli}: online-play run on 13 pages of 64 MiB of entries: peak memory (goal < 300 MB)")
        for output in ("tsv", "json"):
            start = time.perf_counter()
            mib, code = peak_rss_mib([cli, "search", "--format", output, "--settings", sites.settings.name, "abc"])
            seconds = time.perf_counter() - start
            print(f"{output:>5}: peak {mib:8.1f} MiB ({mib * 1.048576:.0f} MB), {seconds:.1f} s, exit {code}")
    finally:
        sites.close()


PARTS = os.environ.get("VELMORA_BENCH_PARTS", "times memory proxy").split()
if "times" in PARTS:
    for cli in CLIS:
        run_times(cli, (0, 50, 300))
if "memory" in PARTS:
    for cli in CLIS:
        run_memory(cli)
if "proxy" in PARTS:
    for cli in CLIS:
        run_proxy(cli)
