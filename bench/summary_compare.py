#!/usr/bin/python3
"""zarvo-perf summary beside a pandas script computing the same nineteen figures, in one run.

Usage: /usr/bin/python3 bench/summary_compare.py BUILD_DIR [ROWS]
Writes two logs of ROWS rows (1,000,000 by default): a realistic session
(1 % of samples dropping, about one incident per hundred samples) and one of
random figures (an incident on most rows). For each: the whole zarvo-perf
summary --json and summary processes (best of three, with the peak memory),
the same in-process (summary_compare: the read alone, with the summary and
incidents, with the JSON; best of five) and the pandas script (best of three).
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy
import pandas


def best_of(count, run):
    best = float("inf")
    for _ in range(count):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def nearest_rank(values, percent):
    # Rank ceil(p * n / 100) in rising order, counted from 1.
    rank = max(1, (percent * len(values) + 99) // 100)
    return numpy.partition(values, rank - 1)[rank - 1]


def pandas_summary(path):
    frame = pandas.read_csv(path, header=0, engine="c")
    fps = frame["fps"].to_numpy()
    frame_time = frame["frame_time"].to_numpy()
    invalid = frame["invalid_frame"].to_numpy()
    n = len(frame)
    low = max(1, n // 100)
    cpu_t = frame["cpu_temperature"].to_numpy()
    gpu_t = frame["gpu_temperature"].to_numpy()
    rates = frame["refresh_rate"].value_counts()
    top = rates.max()
    return {
        "samples": n,
        "duration": float(frame["timeStamp"].iloc[-1] - frame["timeStamp"].iloc[0]),
        "fps_avg": float(fps.mean()),
        "fps_min": int(fps.min()),
        "fps_low_1pct": float(numpy.partition(fps, low - 1)[:low].mean()),
        "frame_time_median": int(nearest_rank(frame_time, 50)),
        "frame_time_p95": int(nearest_rank(frame_time, 95)),
        "frame_time_p99": int(nearest_rank(frame_time, 99)),
        "invalid_frames": int(invalid.sum()),
        "invalid_frames_pct": float((invalid > 0).mean() * 100),
        "cpu_util_avg": float(frame["cpu_utilization"].mean()),
        "cpu_util_max": int(frame["cpu_utilization"].max()),
        "gpu_util_avg": float(frame["gpu_utilization"].mean()),
        "gpu_util_max": int(frame["gpu_utilization"].max()),
        "cpu_temp_max": float(cpu_t[numpy.isfinite(cpu_t)].max()),
        "gpu_temp_max": float(gpu_t[numpy.isfinite(gpu_t)].max()),
        "used_memory_max": int(frame["used_memory"].max()),
        "available_memory_min": int(frame["available_memory"].min()),
        "refresh_rate": int(rates[rates == top].index.max()),
    }


def process(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def peak_mb(args):
    # The children's peak so far: run it first, in a fresh child of its own.
    code = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout
    return int(out) / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    tool = os.path.join(build, "summary_compare")
    perf = os.path.join(build, "zarvo-perf")
    with open("/proc/loadavg") as load:
        print("load average before:", load.read().split()[0])
    with tempfile.TemporaryDirectory(prefix="zarvo-summary-") as folder:
        for kind in ("realistic", "random"):
            path = os.path.join(folder, f"run-alpha-performance-{kind}.csv")
            subprocess.run([tool, "write", path, str(rows), kind], check=True)
            ours = json.loads(subprocess.run([tool, "time", path], check=True, capture_output=True,
                                             text=True).stdout)
            figures = pandas_summary(path)
            summary = json.loads(subprocess.run([perf, "summary", "--json", path], check=True,
                                                capture_output=True, text=True).stdout)["summary"]
            for key, value in figures.items():
                if summary.get(key) is not None and not math.isclose(summary[key], value, abs_tol=0.051):
                    print(f"  note: {key} differs: zarvo-perf {summary[key]}, pandas {value}")
            as_json = best_of(3, lambda: process([perf, "summary", "--json", path]))
            as_text = best_of(3, lambda: process([perf, "summary", path]))
            panda = best_of(3, lambda: pandas_summary(path))
            megabytes = os.path.getsize(path) / 1e6
            print(f"{kind}: {ours['samples']} samples, {megabytes:.1f} MB, {ours['incidents']} incidents")
            print(f"  {'kind':<44} {'ms':>9} {'x pandas':>8}")
            for what, ms in [("in process: the read alone", ours["read"]),
                             ("in process: read, summary, incidents", ours["summary"]),
                             ("in process: ... and the JSON written", ours["json"]),
                             ("in process: ... and the text written", ours["text"]),
                             ("zarvo-perf summary --json (whole process)", as_json),
                             ("zarvo-perf summary (whole process)", as_text),
                             ("pandas script, the nineteen figures", panda)]:
                print(f"  {what:<44} {ms:>9.1f} {panda / ms:>8.1f}")
            print(f"  summary --json = {ours['json'] / ours['read']:.2f} x the read alone (in process); "
                  f"peak memory of summary --json {peak_mb([perf, 'summary', '--json', path]):.0f} MB")
    with open("/proc/loadavg") as load:
        print("load average after:", load.read().split()[0])


if __name__ == "__main__":
    main()
