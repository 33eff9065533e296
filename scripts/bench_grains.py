"""Grain reconstruction speed and memory, one table (bash scripts/bench.sh --grains; see docs/performance.md).

- a generated cubic .ang of about 2 million points (1414 x 1414, grains of 50-500 points, 2 % of the points
  unindexed): grains + KAM + GROD + table + boundaries (EbsdGrains::Reconstruct through orvex_grains_speed) on
  one thread and on every thread, the same ids from both, and the heap the reconstruction holds at its peak beyond
  the scan's columns;
- the same on a two-phase cubic + hexagonal scan, as a ratio to the cubic one;
- the numpy + scipy implementation of the rule (python/tests/grains_numpy.py, one BLAS thread) against
  Scan.grains(threads=1) on the cubic scan: the speed-up and whether the ids are identical;
- a generated 256 x 256 x 256 volume on every thread;
- with the plugin built: the grain surfaces (vtkGrainSurfaces, 20 smoothing iterations) of a generated 128^3
  volume of about 1,000 grains on every thread and on one (orvex_grain_surfaces_speed).
Reports figures; it never fails on a missed goal.
"""
import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
COLS = ROWS = 1414
UNINDEXED_EVERY = 50  # 2 %: every point whose hash (p * 2654435761) >> 7 is a multiple of 50


def run_json(cmd, env=None):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True, env=env)
    return json.loads(out.stdout)


def numpy_side(build, path, reps):
    """Runs in a process of its own with one BLAS thread: numpy + scipy against Scan.grains(threads=1)."""
    sys.path.insert(0, os.path.join(build, "python"))
    sys.path.insert(0, os.path.join(ROOT, "python", "tests"))
    import numpy as np
    import orvex
    from grains_numpy import grains as numpy_grains

    scan = orvex.read(path)
    p = np.arange(scan.num_points, dtype=np.uint64)
    extra = ((p * np.uint64(2654435761)) >> np.uint64(7)) % np.uint64(UNINDEXED_EVERY) == 0
    scan.indexed[extra.reshape(scan.shape)] = False
    c = scan.columns
    t0 = time.perf_counter()
    ids = numpy_grains(c["Phi1"], c["Phi"], c["Phi2"], c["PhaseData"], scan.indexed, scan.phase_laue)
    numpy_s = time.perf_counter() - t0
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        g = scan.grains(threads=1)
        times.append(time.perf_counter() - t0)
    times.sort()
    print(json.dumps({"numpy_s": numpy_s, "orvex_s": times[len(times) // 2],
                      "identical_ids": bool(np.array_equal(ids, g.ids)), "grains": int(g.summary["grains"])}))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--reps", type=int, default=5, help="runs of each timing, the median is reported (5)")
    parser.add_argument("--volume", type=int, default=256, help="edge of the generated volume (256)")
    parser.add_argument("--numpy-side", help=argparse.SUPPRESS)
    args, _ = parser.parse_known_args()
    args.build = os.path.abspath(args.build)
    if args.numpy_side:
        numpy_side(args.build, args.numpy_side, args.reps)
        return
    bindir = os.path.join(args.build, "bin")
    orvex = os.path.join(bindir, "orvex")
    speed = os.path.join(bindir, "orvex_grains_speed")
    data = os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    scans = {}
    for name, phases in (("cubic", 1), ("cubic + hexagonal", 2)):
        path = os.path.join(data, "grains-%dx%d-%dphase.ang" % (COLS, ROWS, phases))
        if not os.path.exists(path):
            subprocess.run([orvex, "generate", "--format", "ang", "--cols", str(COLS), "--rows", str(ROWS),
                            "--grain-size", "16", "--phases", str(phases), "--seed", "1", path], check=True,
                           stdout=subprocess.DEVNULL)
        scans[name] = path
    load_before = os.getloadavg()
    rows = []
    figures = {}
    for name, path in scans.items():
        r = run_json([speed, "scan", path, "--reps", str(args.reps), "--unindexed-every", str(UNINDEXED_EVERY)])
        figures[name] = r
        n = r["points"]
        rows.append(("%s, %d points, %d grains (%.0f points each), %.1f %% unindexed: one thread"
                     % (name, n, r["grains"], r["mean_grain_points"], 100.0 * r["unindexed"] / n),
                     "%.1f" % (1e9 * r["one_thread_s"] / n), "CPU %.1f ns/point" % (1e9 * r["one_thread_cpu_s"] / n),
                     "<= 60 ns/point" if name == "cubic" else ""))
        rows.append(("%s: all %d threads (ids identical to one thread: %s)" % (name, r["threads"], r["identical_ids"]),
                     "%.1f" % (1e9 * r["all_threads_s"] / n), "", "<= 10 ns/point" if name == "cubic" else ""))
        rows.append(("%s: heap at the peak beyond the columns (all threads)" % name, "",
                     "%.1f bytes/point" % r["peak_bytes_per_point"], "<= 24 bytes/point"))
    cubic, two = figures["cubic"], figures["cubic + hexagonal"]
    rows.append(("two-phase / cubic, one thread", "", "%.2fx (CPU %.2fx)" % (
        two["one_thread_s"] / cubic["one_thread_s"], two["one_thread_cpu_s"] / cubic["one_thread_cpu_s"]),
        "<= 1.3x"))
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1", MKL_NUM_THREADS="1")
    try:
        np_r = run_json([sys.executable, os.path.abspath(__file__), "--build", args.build, "--reps", str(args.reps),
                         "--numpy-side", scans["cubic"]], env=env)
        rows.append(("numpy + scipy rule (ids only) / Scan.grains(threads=1) (everything), ids identical: %s"
                     % np_r["identical_ids"], "", "%.1f s / %.3f s = %.0fx" % (
                         np_r["numpy_s"], np_r["orvex_s"], np_r["numpy_s"] / np_r["orvex_s"]), ">= 30x"))
    except (subprocess.CalledProcessError, ValueError) as e:
        rows.append(("numpy + scipy rule", "", "not measured: %s" % e, ">= 30x"))
    v = run_json([speed, "volume", str(args.volume), "--reps", str(max(1, min(args.reps, 3)))])
    rows.append(("%d^3 generated volume (%d grains): all %d threads" % (args.volume, v["grains"], v["threads"]),
                 "%.1f" % (1e9 * v["all_threads_s"] / v["points"]), "%.2f s" % v["all_threads_s"], "<= 2 s"))
    surfaces = os.path.join(bindir, "orvex_grain_surfaces_speed")
    if os.path.exists(surfaces):
        sv = run_json([surfaces, "128", "--grain-size", "14", "--reps", str(max(1, min(args.reps, 3)))])
        rows.append(("128^3 volume (%d grains, %d triangles): grain surfaces, %d smoothing iterations, all %d threads"
                     % (sv["grains"], sv["triangles"], sv["smoothing"], sv["threads"]),
                     "%.1f" % (1e9 * sv["all_threads_s"] / sv["points"]),
                     "%.2f s (one thread %.2f s)" % (sv["all_threads_s"], sv["one_thread_s"]), "<= 10 s"))
    load_after = os.getloadavg()
    head = ("measurement", "ns/point", "other", "goal")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
    print("\nload average before %.1f, after %.1f (%d CPUs)" % (load_before[0], load_after[0], os.cpu_count()))


if __name__ == "__main__":
    main()
