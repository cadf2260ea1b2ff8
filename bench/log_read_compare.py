#!/usr/bin/python3
"""The log read beside pandas and wc -l on the same generated files, in one run.

Usage: /usr/bin/python3 bench/log_read_compare.py BUILD_DIR [ROWS...]
Writes the logs once (realistic rows from tools/log_rows), then for each:
our reads (log_read_compare), pandas read_csv with the same conversions, and
wc -l; every figure is the best of five, in ms and MB/s of the log's bytes.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import pandas

WHOLE = ["timeStamp", "fps", "cpu_level", "gpu_level", "eyebuffer_width", "eyebuffer_height",
         "refresh_rate", "invalid_frame", "frame_time", "system_render_time", "cpu_frame_time",
         "foveation_level", "cpu_utilization", "gpu_utilization", "used_memory", "available_memory"]


def best_of_five(run):
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def pandas_read(path):
    # Whole numbers as 64-bit integers, the two texts as written (the SDK
    # version trimmed), temperatures as doubles rounded to one decimal.
    frame = pandas.read_csv(path, header=0, dtype={**{c: "int64" for c in WHOLE}, "single_pass": str,
                                                   "sdk_version": str},
                            keep_default_na=False, engine="c")
    frame["cpu_temperature"] = frame["cpu_temperature"].astype("float64").round(1)
    frame["gpu_temperature"] = frame["gpu_temperature"].astype("float64").round(1)
    frame["sdk_version"] = frame["sdk_version"].str.strip()
    return len(frame)


def wc_lines(path):
    subprocess.run(["wc", "-l", path], check=True, stdout=subprocess.DEVNULL)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    rows = [int(r) for r in sys.argv[2:]] or [100_000, 1_000_000]
    tool = os.path.join(build, "log_read_compare")
    with open("/proc/loadavg") as load:
        print("load average before:", load.read().split()[0])
    with tempfile.TemporaryDirectory(prefix="zarvo-compare-") as folder:
        files = subprocess.run([tool, "write", folder, *map(str, rows)], check=True, capture_output=True,
                               text=True).stdout.split()
        print(f"{'rows':>9} {'MB':>6} | {'kind':<30} {'ms':>9} {'MB/s':>7} {'x pandas':>8}")
        for path in files:
            ours = json.loads(subprocess.run([tool, "read", path], check=True, capture_output=True,
                                             text=True).stdout)
            assert pandas_read(path) == ours["rows"]
            panda = best_of_five(lambda: pandas_read(path))
            wc = best_of_five(lambda: wc_lines(path))
            megabytes = ours["bytes"] / 1e6
            lines = [("ours: new app (buffers reused)", ours["new_app"]),
                     ("ours: first read, fresh memory", ours["cold"]),
                     ("ours: read_file, a fresh list", ours["whole"]),
                     ("ours: re-read, grown one row", ours["grown"]),
                     ("ours: re-read, unchanged", ours["unchanged"]),
                     ("pandas read_csv", panda),
                     ("wc -l", wc)]
            for kind, ms in lines:
                print(f"{ours['rows']:>9} {megabytes:>6.1f} | {kind:<30} {ms:>9.2f} {megabytes / (ms / 1e3):>7.0f} "
                      f"{panda / ms:>8.1f}")
            print(f"{'':>16} | re-read grown by one row = {100 * ours['grown'] / ours['new_app']:.1f}% "
                  f"of a whole read with its buffers reused")
            print(f"{'':>16} | first touch of {ours['fresh_bytes'] / 1e6:.0f} MB of fresh memory "
                  f"(what a first read fills) alone: {ours['touch']:.1f} ms")
    with open("/proc/loadavg") as load:
        print("load average after:", load.read().split()[0])


if __name__ == "__main__":
    main()
