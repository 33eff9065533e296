"""Reading and colouring speed of Orvex side by side, printed as one table.

    python3 scripts/bench.py [--build DIR] [--cols C --rows R] [--reps N] [--rounds K] [--pin CPU] [--e2e]
                             [--tools] [--mpi [--mpi-cols C --mpi-rows R --mpi-ranks 1,2,4,8]
                                              [--mpi-bind none|core] [--mpi-only]]

Generates a C x R point .ang and .ctf scan (2000 x 1000 by default, cached in
BUILD/bench-data), warms the page cache, and measures in one run:

- AngReader::readFile and CtfReader::readFile on one thread and with every
  hardware thread (orvex_speed), with the ParaView sources' default options
  (rotate slice, align Euler angles);
- the getline + sscanf reference loop (orvex_speed sscanf);
- numpy.loadtxt (float32, comments='#'; the .ctf header lines skipped) and
  pandas.read_csv when they are installed;
- the Python module: orvex.read of both scans (one thread and every hardware
  thread, as a Python user reads them: no reorientation) against numpy.loadtxt
  and pandas, orvex.read with the readFile rows' options against readFile
  (what the module adds), and orvex.ipf_colors of the .ang's orientations
  against the C++ batch colouring (orvex_speed colour), when the module is
  built;
- the readers of the instruments' own files, the same C x R scan written by
  orvex generate as .cpr/.crc, .h5oina and EDAX .h5 (orvex_speed_instruments,
  one thread, no orientation options), each repetition right before its
  baseline: the .crc read into one buffer; HDF5's own read (H5Dread) of the
  datasets the reader reads into new buffers of the reader's column types,
  held as the reader holds its columns (the goal's baseline), and into warm
  buffers of the stored types (for information);
- orvex import of the .ang into a .h5ebsd file (whole process);
- peak memory of one readFile in a fresh process against its columns' bytes;
- the scan source's data pass and vtkIPFFilter on one thread and on every
  core, with a byte comparison of the colours (orvex_speed_vtk, when the
  plugin is built): "Cubic" unmasked, the scan as one cubic phase and as one
  hexagonal phase, and its two phases, the last against the points' own keys
  (the two one-phase runs weighted by the share of each key's points);
- with --tools: orvex info, orvex ipf (into a PNG, against orvex info run
  right before it) and orvex import of the .ang as whole processes
  (every hardware thread, the default) beside numpy.loadtxt as a whole
  process (its import included), and orvex info on one thread;
- with --mpi: a --mpi-cols x --mpi-rows .ang (5000 x 4000, 20 million points,
  cached in BUILD/bench-data) opened by pvbatch under
  mpirun --bind-to none -np N (N in --mpi-ranks, 1,2,4,8), no render: the
  slowest rank's reader update, the largest rank's peak memory (/usr/bin/time
  around each rank) and its data share (minus a run that reads the header
  only), each against one rank, and the lines all ranks parsed against the
  file's; with --mpi-bind core each rank is bound to a core of its own
  (mpirun --bind-to core: one thread per rank, as on a cluster where each
  rank has its own cores); --mpi-only measures nothing else;
- with --e2e: pvbatch with the plugin opening the .ang, colouring it by
  inverse pole figure and saving a PNG (needs xvfb-run without a display),
  step by step (scripts/bench_e2e.py): the open (OpenDataFile and the
  update) against the scan source's own reads in the same run (VTK's timer
  log) and against a fresh process's readFile as the source reads (right
  before each run), ParaView's one-time cost of the first pipeline object
  of a process, the colouring, the view, showing, the first render and the
  PNG; and Reconstruct Grains with its defaults on the same .ang in pvbatch
  (scripts/bench_grains_e2e.py: the filter's update, the scan read once
  before, in the file's own layout) against the library's reconstruction
  alone of the same scan (orvex_grains_speed, every thread: EbsdGrains
  with the same options on the same number of threads, the CPUs the
  process may run on), each pair one right after the other.

Every figure is the median of all repetitions of all rounds (--rounds repeats
the whole set, so that a change of the machine's load hits every figure alike;
the slow measurements repeat at most 3 times a round). A ratio to readFile is
the median of pairs: each repetition of a baseline comes right after a
one-thread readFile of its own (the second read of a fresh process), because
the speed of this kind of machine can change from one minute to the next.
--pin CPU runs the one-thread measurements on that CPU alone. MB are 10^6 bytes of the scan
file; "CPU MB/s" divides by the CPU time of the one-thread measurements (the
wall-clock figures decide the goals). The goals are reported as met / not
met; the exit status says only
whether the measurements could be made.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time


def run_json(cmd, env=None):
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, env=env).stdout
    return json.loads(out.decode().strip().splitlines()[-1])


def median(values):
    return statistics.median(values)


def ctf_header_lines(path):
    """Number of lines up to and including the column-name line."""
    with open(path, "rb") as f:
        for n, line in enumerate(f, 1):
            if line.startswith(b"Phase\tX\tY"):
                return n
    raise RuntimeError("no column-name line in " + path)


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model, os.cpu_count(), os.getloadavg()


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, mbs="", nsp="", other="", goal="", met=None, cpu=""):
        verdict = "" if met is None else ("met" if met else "NOT met")
        self.rows.append((what, mbs, cpu, nsp, other, goal, verdict))

    def print(self):
        head = ("measurement", "MB/s", "CPU MB/s", "ns/point", "memory / ratio", "goal", "")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = "| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |"
        print(line)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(here), "build"))
    parser.add_argument("--cols", type=int, default=2000)
    parser.add_argument("--rows", type=int, default=1000)
    parser.add_argument("--reps", type=int, default=5, help="repetitions of each fast measurement (5)")
    parser.add_argument("--rounds", type=int, default=1, help="times the whole set is measured (1)")
    parser.add_argument("--e2e", action="store_true", help="also time pvbatch open + colour + save PNG")
    parser.add_argument("--tools", action="store_true",
                        help="also time orvex info and orvex import as whole processes (default threads) "
                             "beside numpy.loadtxt as a whole process")
    parser.add_argument("--mpi", action="store_true",
                        help="also time pvbatch under mpirun opening a large generated .ang (--mpi-cols x --mpi-rows) "
                             "on --mpi-ranks ranks: the readers' update and per-rank peak memory")
    parser.add_argument("--mpi-cols", type=int, default=5000)
    parser.add_argument("--mpi-rows", type=int, default=4000)
    parser.add_argument("--mpi-ranks", default="1,2,4,8")
    parser.add_argument("--mpi-bind", choices=("none", "core"), default="none",
                        help="mpirun --bind-to: none (ranks share the cores, the default) or core (one thread per rank)")
    parser.add_argument("--mpi-only", action="store_true", help="with --mpi: measure the MPI rows only")
    parser.add_argument("--pin", type=int, metavar="CPU",
                        help="run the one-thread measurements (readers, baselines, numpy, pandas) on this CPU only")
    args = parser.parse_args()

    # Absolute, because pvbatch resolves a relative plugin path against its own search paths.
    args.build = os.path.abspath(args.build)
    bindir = os.path.join(args.build, "bin")
    orvex = os.path.join(bindir, "orvex")
    speed = os.path.join(bindir, "orvex_speed")
    speed_vtk = os.path.join(bindir, "orvex_speed_vtk")
    speed_instruments = os.path.join(bindir, "orvex_speed_instruments")
    for tool in (orvex, speed):
        if not os.path.exists(tool):
            sys.exit("missing %s: build the project first (cmake --build %s)" % (tool, args.build))
    data = os.path.join(args.build, "bench-data")
    os.makedirs(data, exist_ok=True)
    scans = {}
    for fmt in ("ang", "ctf"):
        path = os.path.join(data, "scan-%dx%d.%s" % (args.cols, args.rows, fmt))
        if not os.path.exists(path):
            subprocess.run([orvex, "generate", "--format", fmt, "--cols", str(args.cols), "--rows",
                            str(args.rows), "--phases", "2", "--seed", "1", path], check=True,
                           stdout=subprocess.DEVNULL)
        warm(path)
        scans[fmt] = path
    # The same scan as the instruments write it (a .cpr names its .crc).
    instrument_scans = {}
    if os.path.exists(speed_instruments):
        for fmt in ("cpr", "h5oina", "h5"):
            path = os.path.join(data, "scan-%dx%d.%s" % (args.cols, args.rows, fmt))
            if not os.path.exists(path):
                subprocess.run([orvex, "generate", "--format", "edax-h5" if fmt == "h5" else fmt, "--cols", str(args.cols), "--rows",
                                str(args.rows), "--phases", "2", "--seed", "1", path], check=True,
                               stdout=subprocess.DEVNULL)
            warm(path[:-3] + "crc" if fmt == "cpr" else path)
            instrument_scans[fmt] = path
    points = args.cols * args.rows
    slow_reps = max(1, min(args.reps, 3))

    model, cores, load_before = machine()
    table = Table()
    results = {}

    def mbs(fmt, seconds):
        return os.path.getsize(scans[fmt]) / seconds / 1e6

    try:
        import numpy as np
    except ImportError:
        np = None
    try:
        import pandas as pd
    except ImportError:
        pd = None
    # The module from this build (the folder docs/python.md puts on PYTHONPATH).
    sys.path.insert(0, os.path.join(args.build, "python"))
    try:
        import orvex as orvex_py
    except ImportError:
        orvex_py = None
    skip = ctf_header_lines(scans["ctf"])
    volume = os.path.join(data, "import.h5ebsd")
    plugin = os.path.join(args.build, "lib", "paraview-5.11", "plugins", "OrvexPlugin", "OrvexPlugin.so")
    pvbatch = ["pvbatch", os.path.join(here, "bench_e2e.py"), plugin, scans["ang"], os.path.join(data, "ipf.png")]
    # The scan's own first picture in each output layout.
    first_picture = {layout: ["pvbatch", os.path.join(here, "bench_first_picture.py"), plugin, scans["ang"], layout]
                     for layout in ("Image", "Blocks")}
    if not os.environ.get("DISPLAY") and shutil.which("xvfb-run"):
        pvbatch = ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -noreset"] + pvbatch
        first_picture = {layout: ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24 -noreset"] + command
                         for layout, command in first_picture.items()}

    # --mpi: a large scan, and pvbatch under mpirun without binding (so that
    # one rank may use every core and N ranks share them).
    mpi_ranks = [int(n) for n in args.mpi_ranks.split(",")] if args.mpi else []
    if args.mpi:
        big = os.path.join(data, "scan-%dx%d.ang" % (args.mpi_cols, args.mpi_rows))
        if not os.path.exists(big):
            subprocess.run([orvex, "generate", "--format", "ang", "--cols", str(args.mpi_cols), "--rows",
                            str(args.mpi_rows), "--phases", "2", "--seed", "1", big], check=True,
                           stdout=subprocess.DEVNULL)
        warm(big)

    def mpi_run(ranks, header_only=False):
        """(slowest rank's update seconds, largest rank peak in bytes) of one run."""
        # Each rank's peak into a file of its own (Open MPI names the rank).
        peak_dir = os.path.join(data, "mpi-peaks")
        shutil.rmtree(peak_dir, ignore_errors=True)
        os.makedirs(peak_dir)
        script = ('exec /usr/bin/time -f %M -o "$0/peak.$OMPI_COMM_WORLD_RANK" pvbatch --symmetric "$@"')
        cmd = ["mpirun", "--allow-run-as-root", "--oversubscribe", "--bind-to", args.mpi_bind, "-np", str(ranks),
               "sh", "-c", script, peak_dir, os.path.join(here, "bench_mpi.py"), plugin, big] + (
                   ["--header-only"] if header_only else [])
        done = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        text = (done.stdout + done.stderr).decode(errors="replace")
        peaks = []
        for name in os.listdir(peak_dir):
            with open(os.path.join(peak_dir, name)) as f:
                peaks.append(int(f.read().split()[-1]) * 1024)
        # The ranks' lines may run into each other: pick the reports out.
        reports = [json.loads(piece) for piece in re.findall(r'\{"rank"[^{}]*\}', text)]
        lines = text.splitlines()
        assert len(reports) == ranks and len(peaks) == ranks, lines
        update = max(r.get("update_seconds", 0.0) for r in reports)
        cpu = sum(r.get("update_cpu_seconds", 0.0) for r in reports)
        system = sum(r.get("update_system_seconds", 0.0) for r in reports)
        return update, max(peaks), sum(r.get("lines_parsed", 0) for r in reports), cpu, system

    numpy_process = [sys.executable, "-c", "import sys, numpy; numpy.loadtxt(sys.argv[1], dtype=numpy.float32, "
                     "comments='#')", scans["ang"]]

    # --pin: the one-thread programs under taskset, and this process (numpy,
    # pandas) on the same CPU while they are measured.
    pinned = ["taskset", "-c", str(args.pin)] if args.pin is not None else []
    all_cpus = os.sched_getaffinity(0)

    def pin_self(on):
        if args.pin is not None:
            os.sched_setaffinity(0, {args.pin} if on else all_cpus)

    # Every round measures everything once; the medians are taken over the
    # repetitions of all rounds, so that a change of load hits all figures.
    raw = {}
    # The same per round, for ratios of two figures measured in one round
    # (the machine's load changes between rounds more than within one).
    per_round = []

    def record(key, values):
        raw.setdefault(key, []).extend(values)
        per_round[-1].setdefault(key, []).extend(values)

    def ratio(key, reference):
        """key / reference: the median of the pairs measured one right after the other
        when there are any, otherwise the median over the rounds of the two medians of each round."""
        pairs = raw.get(key + "_pair")
        if pairs:
            return median([b / r for b, r in zip(raw[key], pairs)])
        return median([median(r[key]) / median(r[reference]) for r in per_round if key in r and reference in r])

    def paired_read(key, fmt):
        """A one-thread readFile right before a baseline repetition (the second read of
        a fresh process), so that the ratio of the two sees one state of the machine."""
        record(key + "_pair", [run_json(pinned + [speed, "read", fmt, scans[fmt], "1", "2"])["seconds"][-1]])

    def timings(fn, reps, cpu_key=None, pair=None):
        values = []
        for _ in range(reps):
            if pair:
                paired_read(*pair)
            c0 = time.process_time()
            t0 = time.perf_counter()
            fn()
            values.append(time.perf_counter() - t0)
            if cpu_key:
                record(cpu_key, [time.process_time() - c0])
        return values

    for _ in range(args.rounds):
        per_round.append({})
        # pvbatch under mpirun: the readers' update and the peak memory of each
        # rank, the data's share over a run that reads the header only.
        for ranks in mpi_ranks:
            for _ in range(slow_reps):
                update, peak, lines, cpu, system = mpi_run(ranks)
                record("mpi_update_%d" % ranks, [update])
                record("mpi_cpu_%d" % ranks, [cpu])
                record("mpi_system_%d" % ranks, [system])
                record("mpi_peak_%d" % ranks, [peak])
                record("mpi_lines_%d" % ranks, [lines])
            record("mpi_base_%d" % ranks, [mpi_run(ranks, header_only=True)[1]])

        if args.mpi_only:
            continue

        # The readers and the sscanf baseline.
        for fmt in ("ang", "ctf"):
            one = run_json(pinned + [speed, "read", fmt, scans[fmt], "1", str(args.reps)])
            assert one["points"] == points, one
            record(fmt + "_read", one["seconds"])
            record(fmt + "_read_cpu", one["cpu_seconds"])
            record(fmt + "_read_threads", run_json([speed, "read", fmt, scans[fmt], "0", str(args.reps)])["seconds"])
            for _ in range(slow_reps):
                paired_read(fmt + "_sscanf", fmt)
                base = run_json(pinned + [speed, "sscanf", fmt, scans[fmt], "1"])
                record(fmt + "_sscanf", base["seconds"])
                record(fmt + "_sscanf_cpu", base["cpu_seconds"])

        # The instruments' files: each reader right before its baselines (the
        # first repetition, which maps the warm buffers, is left out).
        for fmt, path in instrument_scans.items():
            out = run_json(pinned + [speed_instruments, "pair", fmt, path, str(args.reps + 1)])
            assert out["points"] == points, out
            record(fmt + "_inst_bytes", [out["bytes"]])
            record(fmt + "_inst", out["seconds"][1:])
            record(fmt + "_inst_cpu", out["cpu_seconds"][1:])
            record(fmt + "_inst_base", out["baseline_seconds"][1:])
            record(fmt + "_inst_ratio", [a / b for a, b in zip(out["seconds"][1:], out["baseline_seconds"][1:])])
            if out["stored_seconds"]:
                record(fmt + "_inst_stored", out["stored_seconds"][1:])
                record(fmt + "_inst_stored_ratio",
                       [a / b for a, b in zip(out["seconds"][1:], out["stored_seconds"][1:])])

        # numpy and pandas on the same files.
        pin_self(True)
        if np is not None:
            record("ang_numpy", timings(lambda: np.loadtxt(scans["ang"], dtype=np.float32, comments="#"),
                                        slow_reps, "ang_numpy_cpu", ("ang_numpy", "ang")))
            record("ctf_numpy", timings(
                lambda: np.loadtxt(scans["ctf"], dtype=np.float32, comments="#", skiprows=skip), slow_reps,
                "ctf_numpy_cpu", ("ctf_numpy", "ctf")))
        if pd is not None:
            record("ang_pandas", timings(lambda: pd.read_csv(scans["ang"], delim_whitespace=True, comment="#",
                                                             header=None, dtype=np.float32), slow_reps,
                                         "ang_pandas_cpu", ("ang_pandas", "ang")))
            record("ctf_pandas", timings(lambda: pd.read_csv(scans["ctf"], sep="\t", skiprows=skip,
                                                             header=None, dtype=np.float32), slow_reps,
                                         "ctf_pandas_cpu", ("ctf_pandas", "ctf")))

        # The Python module: orvex.read on one thread (pinned with the other
        # one-thread figures) and on every hardware thread.
        if orvex_py is not None:
            for fmt in ("ang", "ctf"):
                record(fmt + "_py1", timings(lambda: orvex_py.read(scans[fmt], threads=1), args.reps,
                                             fmt + "_py1_cpu", (fmt + "_py1", fmt)))
                # With the options of the readFile rows: what the module adds to the read.
                record(fmt + "_py1_sources", timings(
                    lambda: orvex_py.read(scans[fmt], threads=1, orientation="upper-right"), args.reps, None,
                    (fmt + "_py1_sources", fmt)))
        pin_self(False)
        if orvex_py is not None:
            for fmt in ("ang", "ctf"):
                record(fmt + "_py", timings(lambda: orvex_py.read(scans[fmt], threads=0), args.reps,
                                            None, (fmt + "_py", fmt)))
            # ipf_colors of the .ang as the sources orient it, beside the C++ batch on the same columns.
            cols = orvex_py.read(scans["ang"], orientation="upper-right").columns
            angles = (cols["Phi1"], cols["Phi"], cols["Phi2"])
            # Pairs: each one-thread call right after one run of the C++ batch (pinned alike), so that the
            # ratio of the two sees one state of the machine.
            for _ in range(args.reps):
                cpp = run_json(pinned + [speed, "colour", "ang", scans["ang"], "2"])
                record("ipf_cpp", cpp["seconds"][-1:])
                record("ipf_cpp_cpu", cpp["cpu_seconds"][-1:])
                pin_self(True)
                record("ipf_py1", timings(lambda: orvex_py.ipf_colors(*angles, threads=1), 1, "ipf_py1_cpu"))
                pin_self(False)
            record("ipf_py", timings(lambda: orvex_py.ipf_colors(*angles, threads=0), args.reps))
            del cols, angles

        # orvex import of the .ang (one slice, whole process).
        record("ang_import", timings(lambda: subprocess.run(
            [orvex, "import", "--force", "--output", volume, scans["ang"]], check=True,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), slow_reps))

        # Peak memory of readFile, each in a fresh process.
        for fmt in ("ang", "ctf"):
            for _ in range(slow_reps):
                out = run_json([speed, "peak", fmt, scans[fmt]])
                record(fmt + "_peak", [out["peak_delta_bytes"]])
                record(fmt + "_columns", [out["column_bytes"]])

        # The scan source and the IPF filter.
        if os.path.exists(speed_vtk):
            out = run_json([speed_vtk, scans["ang"], str(args.reps)])
            record("source", out["source_seconds"])
            record("source_reader", out["reader_seconds"])
            record("ipf_serial", out["ipf_serial_seconds"])
            record("ipf_serial_cpu", out["ipf_serial_cpu_seconds"])
            record("ipf_parallel", out["ipf_parallel_seconds"])
            for kind in ("cubic", "single", "hex"):
                if "ipf_%s_serial_seconds" % kind in out:
                    record("ipf_%s_serial" % kind, out["ipf_%s_serial_seconds" % kind])
                    record("ipf_%s_parallel" % kind, out["ipf_%s_parallel_seconds" % kind])
                    record("ipf_%s_serial_cpu" % kind, out["ipf_%s_serial_cpu_seconds" % kind])
            if "cubic_share" in out:
                record("ipf_cubic_share", [out["cubic_share"]] * len(out["ipf_serial_seconds"]))
            record("ipf_identical", [out["identical"]])
            record("smp_unchanged", [out["backend_before"] == out["backend_after"] and
                                     out["threads_before"] == out["threads_after"]])
            record("smp", ["%s/%d -> %s/%d" % (out["backend_before"], out["threads_before"],
                                               out["backend_after"], out["threads_after"])])

        # orvex info and orvex import as a user runs them (every hardware
        # thread), each beside numpy.loadtxt in a process of its own.
        if args.tools:
            for _ in range(slow_reps):
                def process(cmd):
                    t0 = time.perf_counter()
                    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    return time.perf_counter() - t0
                record("tool_info", [process([orvex, "info", "--json", scans["ang"]])])
                # orvex ipf right after it, on the same file.
                record("tool_ipf", [process([orvex, "ipf", scans["ang"], os.path.join(data, "ipf-tool.png")])])
                record("tool_info_numpy", [process(numpy_process)])
                record("tool_import", [process([orvex, "import", "--force", "--output", volume, scans["ang"]])])
                record("tool_info_serial", [process([orvex, "info", "--json", "--threads", "1", scans["ang"]])])

        # pvbatch: open, colour, save.
        if args.e2e:
            for rep in range(slow_reps):
                # The reader alone as the source's data pass reads (its
                # options, every hardware thread), the first read of a fresh
                # process as in pvbatch, right before the pvbatch run it is
                # compared with.
                record("e2e_reader", [run_json([speed, "read", "ang", scans["ang"], "0", "1", "source"])
                                      ["seconds"][0]])
                t0 = time.perf_counter()
                try:
                    out = run_json(pvbatch)
                except subprocess.CalledProcessError:  # xvfb-run -a can race for a display number
                    out = run_json(pvbatch)
                record("e2e_wall", [time.perf_counter() - t0])
                for key, value in out["stages"].items():
                    record("e2e_" + key, [value])
                # The source's own reads in that run (VTK's timer log).
                record("e2e_read_header", [out["reads"]["header"]])
                record("e2e_read_file", [out["reads"]["file"]])
                # Reconstruct Grains in pvbatch, the library's reconstruction
                # alone right after it.
                grains_speed = os.path.join(bindir, "orvex_grains_speed")
                if os.path.exists(grains_speed):
                    shown = run_json(["pvbatch", os.path.join(here, "bench_grains_e2e.py"), plugin, scans["ang"],
                                      str(args.reps)])
                    alone = run_json([grains_speed, "scan", scans["ang"], "--reps", str(args.reps)])
                    record("grains_filter", [median(shown["updates"])])
                    record("grains_first", [shown["first"]])
                    record("grains_library", [alone["all_threads_s"]])
                    record("grains_ratio", [median(shown["updates"]) / alone["all_threads_s"]])
                    record("grains_threads", [alone["threads"]])
                    record("grains_cpus", [shown["cpus"]])
                # The scan's first picture, each layout right after the other,
                # which one goes first changing from one repetition to the next
                # (the second of a pair tends to run faster).
                for layout, command in sorted(first_picture.items(), reverse=rep % 2 == 1):
                    try:
                        shown = run_json(command)
                    except subprocess.CalledProcessError:
                        shown = run_json(command)
                    record("picture_%s_time" % layout, [shown["open"] + shown["show"] + shown["render"]])
                    record("picture_%s_render" % layout, [shown["show"] + shown["render"]])
                    record("picture_%s_peak" % layout, [shown["peak_bytes"]])

    results = {key: median(values) for key, values in raw.items()
               if key not in ("ipf_identical", "smp_unchanged", "smp")}
    peaks = {fmt: (results[fmt + "_peak"], results[fmt + "_columns"]) for fmt in ("ang", "ctf")
             if fmt + "_peak" in results}
    ipf = None
    if "ipf_serial" in raw:
        ipf = {"identical": all(raw["ipf_identical"]), "unchanged": all(raw["smp_unchanged"]),
               "smp": raw["smp"][-1]}
    e2e = None
    if args.e2e:
        e2e = {key[4:]: results[key] for key in results if key.startswith("e2e_")}

    load_after = os.getloadavg()

    # The table.
    ns = lambda seconds: seconds / points * 1e9
    if not args.mpi_only:
        for fmt, name, target, numpy_ratio in (("ang", "AngReader", 600, 5), ("ctf", "CtfReader", 500, 5)):
            t = results[fmt + "_read"]
            cpu = lambda key: "%.0f" % mbs(fmt, results[key]) if key in results else ""
            table.add("%s::readFile, 1 thread" % name, "%.0f" % mbs(fmt, t), "%.1f" % ns(t), "",
                      ">= %d MB/s" % target, mbs(fmt, t) >= target, cpu(fmt + "_read_cpu"))
            tt = results[fmt + "_read_threads"]
            table.add("%s::readFile, %d threads" % (name, cores), "%.0f" % mbs(fmt, tt), "%.1f" % ns(tt),
                      "%.2fx 1 thread" % (t / tt), ">= 1500 MB/s (stretch)", mbs(fmt, tt) >= 1500)
            s = results[fmt + "_sscanf"]
            sr = ratio(fmt + "_sscanf", fmt + "_read")
            table.add("%s getline + sscanf" % fmt, "%.0f" % mbs(fmt, s), "%.1f" % ns(s),
                      "readFile %.1fx" % sr, ">= 9x" if fmt == "ang" else "", (sr >= 9) if fmt == "ang" else None,
                      cpu(fmt + "_sscanf_cpu"))
            if fmt + "_numpy" in results:
                n = results[fmt + "_numpy"]
                nr = ratio(fmt + "_numpy", fmt + "_read")
                table.add("%s numpy.loadtxt float32" % fmt, "%.0f" % mbs(fmt, n), "%.1f" % ns(n),
                          "readFile %.1fx" % nr, ">= %dx" % numpy_ratio, nr >= numpy_ratio, cpu(fmt + "_numpy_cpu"))
            else:
                table.add("%s numpy.loadtxt float32" % fmt, other="numpy not installed", goal=">= 5x", met=False)
            if fmt + "_pandas" in results:
                p = results[fmt + "_pandas"]
                table.add("%s pandas.read_csv float32" % fmt, "%.0f" % mbs(fmt, p), "%.1f" % ns(p),
                          "readFile %.1fx" % ratio(fmt + "_pandas", fmt + "_read"), cpu=cpu(fmt + "_pandas_cpu"))
            else:
                table.add("%s pandas.read_csv" % fmt, other="pandas not installed")
            peak, columns = peaks[fmt]
            table.add("%s::readFile peak memory" % name, other="%.1f MB = %.3fx columns (%.1f MB)" % (
                peak / 1e6, peak / columns, columns / 1e6), goal="<= 1.3x columns", met=peak <= 1.3 * columns)
        for fmt, name in (("cpr", "CprReader (.crc)"), ("h5oina", "H5OinaReader"), ("h5", "EdaxH5Reader")):
            if fmt + "_inst" not in results:
                continue
            t = results[fmt + "_inst"]
            size = results[fmt + "_inst_bytes"]
            rate = size / t / 1e6
            cpu = "%.0f" % (size / results[fmt + "_inst_cpu"] / 1e6)
            if fmt == "cpr":
                table.add("%s::readFile, 1 thread" % name, "%.0f" % rate, "%.1f" % ns(t),
                          "fread of the .crc %.0f MB/s" % (size / results[fmt + "_inst_base"] / 1e6),
                          ">= 2000 MB/s", rate >= 2000, cpu)
            else:
                r = results[fmt + "_inst_ratio"]
                table.add("%s::readFile, 1 thread" % name, "%.0f" % rate, "%.1f" % ns(t),
                          "%.2fx H5Dread into the columns' types (pairs); %.2fx into warm stored types" % (
                              r, results[fmt + "_inst_stored_ratio"]), "<= 1.5x H5Dread", r <= 1.5, cpu)
        if orvex_py is not None:
            for fmt in ("ang", "ctf"):
                for key, what, goal in ((fmt + "_py1", "1 thread", 5), (fmt + "_py", "%d threads" % cores, 8)):
                    t = results[key]
                    versus = []
                    met = None
                    if fmt + "_numpy" in results:
                        n = ratio(fmt + "_numpy", fmt + "_read") / ratio(key, fmt + "_read")
                        versus.append("numpy.loadtxt %.1fx" % n)
                        met = n >= goal
                    if fmt + "_pandas" in results:
                        versus.append("pandas %.1fx" % (ratio(fmt + "_pandas", fmt + "_read") / ratio(key, fmt + "_read")))
                    table.add("orvex.read .%s, %s (Python)" % (fmt, what), "%.0f" % mbs(fmt, t), "%.1f" % ns(t),
                              ", ".join(versus) or "numpy not installed", ">= %dx numpy.loadtxt" % goal, met,
                              "%.0f" % mbs(fmt, results[key + "_cpu"]) if key + "_cpu" in results else "")
            for fmt in ("ang", "ctf"):
                t = results[fmt + "_py1_sources"]
                table.add("orvex.read .%s, 1 thread, sources' orientation" % fmt, "%.0f" % mbs(fmt, t), "%.1f" % ns(t),
                          "time %.2fx readFile's (pairs)" % ratio(fmt + "_py1_sources", fmt + "_read"))
            cpp = results["ipf_cpp"]
            one = results["ipf_py1"]
            batch = median([p / c for p, c in zip(raw["ipf_py1"], raw["ipf_cpp"])])
            table.add("EbsdColoringBatch, 1 thread (C++)", nsp="%.1f" % ns(cpp),
                      other="CPU %.1f ns/point" % ns(results["ipf_cpp_cpu"]))
            table.add("orvex.ipf_colors, 1 thread (Python)", nsp="%.1f" % ns(one),
                      other="%.2fx C++ batch (pairs); CPU %.1f ns/point" % (batch, ns(results["ipf_py1_cpu"])),
                      goal="<= 1.2x C++ batch", met=batch <= 1.2)
            table.add("orvex.ipf_colors, %d threads (Python)" % cores, nsp="%.1f" % ns(results["ipf_py"]),
                      other="%.1fx 1 thread" % (one / results["ipf_py"]))
        else:
            table.add("orvex (Python module)", other="not built")
        i = results["ang_import"]
        table.add("orvex import .ang (process)", "%.0f" % mbs("ang", i), "%.1f" % ns(i),
                  "%.2fx readFile" % (results["ang_read"] / i), ">= 0.8x readFile", results["ang_read"] / i >= 0.8)
        if ipf is not None:
            src = results["source"]
            table.add("vtkAngReader data pass", "%.0f" % mbs("ang", src), "%.1f" % ns(src),
                      "%+.0f ms over readFile run in turn" % ((src - results["source_reader"]) * 1e3))
            ser = results["ipf_serial"]
            par = results["ipf_parallel"]
            table.add("vtkIPFFilter, 1 thread", nsp="%.1f" % ns(ser), other="CPU %.1f ns/point" % ns(results["ipf_serial_cpu"]),
                      goal="<= 50 ns/point", met=ns(ser) <= 50)
            table.add("vtkIPFFilter, %d threads" % cores, nsp="%.1f" % ns(par),
                      other="%.1fx serial; colours %s" % (ser / par, "identical" if ipf["identical"] else "DIFFER"),
                      goal="<= 6 ns/point, identical", met=ns(par) <= 6 and ipf["identical"])
            if "ipf_cubic_serial" in results:
                # Side by side, in turn in one process: the colouring before phases ("Cubic", nothing masked), a
                # single cubic phase with the defaults, and the scan's two phases (m-3m, 6/mmm) with the defaults.
                # On one thread the ratios are of CPU time, which a loaded machine disturbs less than wall time.
                cpu = {"cubic": results["ipf_cubic_serial_cpu"], "single": results["ipf_single_serial_cpu"],
                       "mixed": results["ipf_serial_cpu"]}
                for threads, before, single, label in (
                        (1, results["ipf_cubic_serial"], results["ipf_single_serial"], "1 thread"),
                        (cores, results["ipf_cubic_parallel"], results["ipf_single_parallel"], "%d threads" % cores)):
                    mixed = ser if threads == 1 else par
                    base, one, two = (cpu["cubic"], cpu["single"], cpu["mixed"]) if threads == 1 else (before, single, mixed)
                    extra = (lambda c: "; CPU %.1f ns/point" % ns(c)) if threads == 1 else (lambda c: "")
                    table.add("vtkIPFFilter Cubic unmasked, %s" % label, nsp="%.1f" % ns(before),
                              other="the colouring before phases" + extra(base))
                    table.add("vtkIPFFilter one cubic phase, %s" % label, nsp="%.1f" % ns(single),
                              other="%.2fx Cubic unmasked%s" % (one / base, extra(one)), goal="<= 1.1x",
                              met=one <= 1.1 * base)
                    if "ipf_hex_serial" in results:
                        # The points' own keys: the scan's points coloured as one cubic phase and as one
                        # hexagonal phase, weighted by the share of each key's points, per repetition (the
                        # runs of one repetition follow each other); the mixed run against it.
                        if threads == 1:
                            hexes, singles, mixes = raw["ipf_hex_serial_cpu"], raw["ipf_single_serial_cpu"], raw["ipf_serial_cpu"]
                        else:
                            hexes, singles, mixes = raw["ipf_hex_parallel"], raw["ipf_single_parallel"], raw["ipf_parallel"]
                        own = [c * o + (1 - c) * h for c, o, h in zip(raw["ipf_cubic_share"], singles, hexes)]
                        versus = median([m / o for m, o in zip(mixes, own)])
                        more = median([m - o for m, o in zip(mixes, own)])
                        hexagonal = results["ipf_hex_serial"] if threads == 1 else results["ipf_hex_parallel"]
                        table.add("vtkIPFFilter one hexagonal phase, %s" % label, nsp="%.1f" % ns(hexagonal),
                                  other="%.2fx Cubic unmasked%s" % (
                                      (results["ipf_hex_serial_cpu"] if threads == 1 else hexagonal) / base,
                                      extra(results["ipf_hex_serial_cpu"]) if threads == 1 else ""))
                        table.add("vtkIPFFilter two phases, %s" % label, nsp="%.1f" % ns(mixed),
                                  other="%.2fx Cubic unmasked; %.2fx own keys (%.0f%% cubic one phase + rest "
                                        "hexagonal one phase), %+.1f ns/point%s" % (
                                            two / base, versus, 100 * results["ipf_cubic_share"], ns(more),
                                            extra(two)),
                                  goal="<= 1.1x own keys", met=versus <= 1.1)
                    else:
                        table.add("vtkIPFFilter two phases, %s" % label, nsp="%.1f" % ns(mixed),
                                  other="%.2fx Cubic unmasked%s" % (two / base, extra(two)))
            table.add("host SMP settings after IPF", other=ipf["smp"], goal="unchanged", met=ipf["unchanged"])
        else:
            table.add("vtkIPFFilter", other="plugin not built")
        if e2e is not None:
            # Each run's figures against the reads of that run (in pvbatch, from
            # the timer log) or against the fresh-process read right before it.
            runs = [dict(zip(("first", "open", "update", "header", "file", "fresh"), values)) for values in zip(
                raw["e2e_first object"], raw["e2e_open"], raw["e2e_read"], raw["e2e_read_header"],
                raw["e2e_read_file"], raw["e2e_reader"])]
            # A plugin whose sources do not mark their reads gives no reads: the ratios to them are then 0.
            runs = [dict(r, header=r["header"] or float("inf"), file=r["file"] or float("inf")) for r in runs]
            per_run = lambda f: median([f(r) for r in runs])
            opening = per_run(lambda r: r["open"] + r["update"])
            own = per_run(lambda r: (r["open"] + r["update"]) / (r["header"] + r["file"]))
            fresh = per_run(lambda r: (r["open"] + r["update"]) / r["fresh"])
            first = per_run(lambda r: (r["first"] + r["open"] + r["update"]) / (r["header"] + r["file"]))
            steps = ("open", "read", "data information", "colour", "IPF data information", "view", "show", "render",
                     "save PNG")
            inner = sum(e2e[key] for key in steps)
            alone = results["ang_read"] + (results["ipf_parallel"] if ipf else 0.0)
            table.add("pvbatch open + IPF + save PNG", "%.0f" % mbs("ang", inner), "%.1f" % ns(inner),
                      "%.2fx readFile + IPF alone (%.0f ms)" % (inner / alone, alone * 1e3))
            table.add("  pvbatch: open (OpenDataFile + update)", "%.0f" % mbs("ang", opening), "%.1f" % ns(opening),
                      "%.2fx the source's reads in the run (%.0f ms); %.2fx a fresh process's readFile (%.0f ms)" % (
                          own, per_run(lambda r: r["header"] + r["file"]) * 1e3, fresh, results["e2e_reader"] * 1e3),
                      "<= 1.2x", own <= 1.2)
            table.add("    OpenDataFile (proxy, information pass)",
                      other="%.1f ms, of which the header read %.1f ms" % (e2e["open"] * 1e3, e2e["read_header"] * 1e3))
            table.add("    update (data pass)", "%.0f" % mbs("ang", e2e["read"]), "%.1f" % ns(e2e["read"]),
                      "%.0f ms, of which readFile %.0f ms (+%.1f ms besides it)" % (
                          e2e["read"] * 1e3, e2e["read_file"] * 1e3, per_run(lambda r: r["update"] - r["file"]) * 1e3))
            table.add("  ParaView's first object in a process", other=(
                "%.0f ms (its import of paraview.catalyst.detail); open with it %.2fx the source's reads" % (
                    e2e["first object"] * 1e3, first)))
            table.add("  pvbatch: IPF (proxy + update)", nsp="%.1f" % ns(e2e["colour"]),
                      other="%.0f ms" % (e2e["colour"] * 1e3))
            for key, what in (("data information", "source's data information (array ranges)"),
                              ("IPF data information", "IPF's data information (array ranges)"),
                              ("view", "render view"), ("show", "show (representation, data information)"),
                              ("render", "first render"), ("save PNG", "save PNG")):
                table.add("  pvbatch: " + what, other=("%.1f ms" if "data information" in key else "%.0f ms") % (
                    e2e[key] * 1e3))
            table.add("  pvbatch: whole process", other="%.1f s (plugin load %.1f s)" % (e2e["wall"],
                                                                                       e2e["load plugin"]))
            if "grains_filter" in results:
                ratio = results["grains_ratio"]
                table.add("pvbatch: Reconstruct Grains (update, defaults) / the library's alone",
                          nsp="%.1f" % ns(results["grains_filter"]),
                          other="%.2fx: %.0f ms / %.0f ms (%d threads, %d CPUs to pvbatch); first update %.0f ms" % (
                              ratio, results["grains_filter"] * 1e3, results["grains_library"] * 1e3,
                              results["grains_threads"], results["grains_cpus"], results["grains_first"] * 1e3),
                          goal="<= 1.5x", met=ratio <= 1.5)
            if "picture_Image_time" in results:
                # The default layout against the multi-block of earlier versions
                # (whose first picture is the Block Slice of its quality block).
                image, blocks = results["picture_Image_time"], results["picture_Blocks_time"]
                image_peak, blocks_peak = results["picture_Image_peak"], results["picture_Blocks_peak"]
                table.add("pvbatch: the scan's first picture, Image (open + Show + first render)",
                          other="%.0f ms (Show + render %.0f ms), peak %.1f MB" % (
                              image * 1e3, results["picture_Image_render"] * 1e3, image_peak / 1e6),
                          goal="<= Blocks", met=image <= blocks and image_peak <= blocks_peak)
                table.add("  the same, Blocks (Block Slice)", other="%.0f ms (Show + render %.0f ms), peak %.1f MB" % (
                    blocks * 1e3, results["picture_Blocks_render"] * 1e3, blocks_peak / 1e6))

        if args.tools:
            info = results["tool_info"]
            # numpy over orvex info, each pair measured one right after the other.
            ratio_numpy = median([n / i for n, i in zip(raw["tool_info_numpy"], raw["tool_info"])])
            table.add("orvex info .ang beside numpy (%d threads)" % cores, "%.0f" % mbs("ang", info), "%.1f" % ns(info),
                      "numpy.loadtxt process %.1fx (%.2f s); 1 thread %.2f s" % (
                          ratio_numpy, results["tool_info_numpy"], results["tool_info_serial"]),
                      ">= 10x numpy", ratio_numpy >= 10)
            tool = results["tool_ipf"]
            table.add("orvex ipf .ang -> PNG (process, %d threads)" % cores, "%.0f" % mbs("ang", tool), "%.1f" % ns(tool),
                      "%.2fx orvex info" % median([t / i for t, i in zip(raw["tool_ipf"], raw["tool_info"])]),
                      "<= 1.5x orvex info", median([t / i for t, i in zip(raw["tool_ipf"], raw["tool_info"])]) <= 1.5)
            imp = results["tool_import"]
            table.add("orvex import .ang beside numpy (%d threads)" % cores, "%.0f" % mbs("ang", imp), "%.1f" % ns(imp),
                      "numpy.loadtxt process %.1fx" % median([n / i for n, i in zip(raw["tool_info_numpy"],
                                                                                    raw["tool_import"])]))
    if mpi_ranks:
        one = results.get("mpi_update_1")
        one_data = results["mpi_peak_1"] - results["mpi_base_1"] if one is not None else None
        for ranks in mpi_ranks:
            update = results["mpi_update_%d" % ranks]
            data_peak = results["mpi_peak_%d" % ranks] - results["mpi_base_%d" % ranks]
            speedup = one / update if one else None
            memory = data_peak / one_data if one_data else None
            # The file's data lines, and the rows neighbouring pieces share.
            file_lines = args.mpi_cols * args.mpi_rows
            border_lines = (ranks - 1) * args.mpi_cols
            lines_met = results["mpi_lines_%d" % ranks] <= file_lines + border_lines
            met = None
            if args.mpi_bind == "core":
                # One thread per rank: the ranks' work, not the machine's cores, decides.
                want = {4: 3.0, 8: 5.0}.get(ranks)
                goal = ">= %gx, lines <= file + shared rows" % want if want else "lines <= file + shared rows"
                if ranks > 1:
                    met = lines_met and (want is None or (speedup is not None and speedup >= want))
            else:
                goal = {4: ">= 2.5x, <= 0.35x memory", 8: ">= 4x"}.get(ranks, "")
                if ranks == 4 and speedup is not None:
                    met = speedup >= 2.5 and memory <= 0.35
                elif ranks == 8 and speedup is not None:
                    met = speedup >= 4
            table.add("pvbatch %d rank%s: reader update" % (ranks, "" if ranks == 1 else "s"),
                      "%.0f" % (os.path.getsize(big) / update / 1e6), "",
                      "%.2f s%s (CPU of all ranks %.2f s, in the kernel %.2f s); rank peak %.0f MB, data %.0f MB%s; "
                      "%d lines (file %d + shared rows %d)" % (
                          update, " = %.2fx 1 rank" % speedup if speedup else "", results["mpi_cpu_%d" % ranks],
                          results["mpi_system_%d" % ranks],
                          results["mpi_peak_%d" % ranks] / 1e6, data_peak / 1e6,
                          " = %.2fx 1 rank" % memory if memory else "", results["mpi_lines_%d" % ranks],
                          file_lines, border_lines),
                      goal, met)

    print("Orvex speed: %d x %d points; .ang %.1f MB, .ctf %.1f MB; medians of %d round(s) x %d repetitions "
          "(slow ones: %d)" % (args.cols, args.rows, os.path.getsize(scans["ang"]) / 1e6,
                               os.path.getsize(scans["ctf"]) / 1e6, args.rounds, args.reps, slow_reps))
    print("Machine: %s, %d logical CPUs; load average %.1f before, %.1f after" % (
        model, cores, load_before[0], load_after[0]))
    if mpi_ranks:
        print("MPI: %s (%.0f MB), mpirun --bind-to %s -np N pvbatch --symmetric scripts/bench_mpi.py; "
              "data = rank peak minus a run that reads the header only" % (os.path.basename(big),
                                                                            os.path.getsize(big) / 1e6, args.mpi_bind))
    print()
    table.print()


if __name__ == "__main__":
    main()
