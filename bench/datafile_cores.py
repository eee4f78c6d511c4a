#!/usr/bin/env python3
"""The data file's save and load against the product XML save, on 1, 2, 4 and 8 cores.

Runs one or more builds of datafile_bench pinned to the first N cores (taskset), the builds in
turn within each repetition so that a busy machine weighs on all of them alike, and prints per
build and core count the median save, XML save and load times with the save's and the load's
ratio to the XML save of the same runs.

    python3 bench/datafile_cores.py [--cores 1,2,4,8] [--runs 5] [--first-core 0]
                                    NAME=path/to/datafile_bench [NAME=path/to/datafile_bench ...]
"""

import argparse
import json
import statistics
import subprocess
import sys

BENCHMARKS = ["BM_DataFileSave", "BM_ProductXMLSave", "BM_DataFileLoad"]


def run_once(binary, cores):
    command = ["taskset", "-c", cores, binary, "--benchmark_filter=^(%s)$" % "|".join(BENCHMARKS),
               "--benchmark_format=json"]
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    times = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[entry["time_unit"]]
        times[entry["name"]] = entry["real_time"] * scale
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cores", default="1,2,4,8")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--first-core", type=int, default=0)
    parser.add_argument("builds", nargs="+", help="NAME=path of a datafile_bench")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    print("| cores | build | save ms | XML save ms | load ms | save / XML | load / XML | save spread |")
    print("|---|---|---|---|---|---|---|---|")
    for count in [int(c) for c in args.cores.split(",")]:
        cores = "%d-%d" % (args.first_core, args.first_core + count - 1)
        samples = {name: {b: [] for b in BENCHMARKS} for name, _ in builds}
        for _ in range(args.runs):
            for name, binary in builds:
                for bench, ms in run_once(binary, cores).items():
                    samples[name][bench].append(ms)
        for name, _ in builds:
            median = {b: statistics.median(samples[name][b]) for b in BENCHMARKS}
            saves = samples[name]["BM_DataFileSave"]
            xml = median["BM_ProductXMLSave"]
            print("| %d | %s | %.0f | %.0f | %.0f | %.2f | %.2f | %.0f-%.0f |" % (
                count, name, median["BM_DataFileSave"], xml, median["BM_DataFileLoad"],
                median["BM_DataFileSave"] / xml, median["BM_DataFileLoad"] / xml, min(saves), max(saves)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
