#!/usr/bin/env bash
# Open + Inverse Pole Figure (--grains: + Reconstruct Grains) of a generated
# .h5ebsd volume in pvbatch under mpirun, 1 and 4 ranks (or the counts
# given): the slowest rank's time and
# each rank's peak memory (/usr/bin/time -f %M around every rank), with the
# data's share: the peak minus that of a run that reads the volume values
# only. Reports figures; never fails on a missed goal.
#
#   bash benchmarks/volume_mpi.sh [--build DIR] [--cols C --rows R --slices N] [--ranks 1,4] [--reps K] [--grains]
#
# Goals (of the IPF): 4 ranks at most 0.35 x the 1-rank peak memory of the
# data, and at least 2.5 x faster.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build" cols=500 rows=500 slices=40 ranks=1,4 reps=3 filter=ipf
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --cols) cols=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --slices) slices=$2; shift 2 ;;
    --ranks) ranks=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --grains) filter=grains; shift ;;
    *) echo "volume_mpi.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
plugin="$build/lib/paraview-5.11/plugins/OrvexPlugin/OrvexPlugin.so"
orvex="$build/bin/orvex"
[ -f "$plugin" ] && [ -x "$orvex" ] || { echo "volume_mpi.sh: build $build first" >&2; exit 1; }
data="$build/bench-data/volume-${cols}x${rows}x${slices}"
volume="$data.h5ebsd"
if [ ! -f "$volume" ]; then
  "$orvex" generate --slices "$slices" --format ang --cols "$cols" --rows "$rows" --phases 2 "$data/s_" >/dev/null 2>&1
  width=${#slices}; [ "$((slices - 1))" -lt "$((10 ** (width - 1)))" ] && width=$((width - 1)); [ "$width" -lt 1 ] && width=1
  "$orvex" import --output "$volume" --dir "$data" --prefix s_ --width "$width" --first 0 \
    --last "$((slices - 1))" >/dev/null 2>&1
  rm -rf "$data"
fi
cat "$volume" >/dev/null # in the page cache, as for every run after the first

/usr/bin/python3 - "$plugin" "$volume" "$ranks" "$reps" "$root/benchmarks/volume_mpi.py" "$filter" <<'PY'
import json, os, re, statistics, subprocess, sys
plugin, volume, ranks, reps, script = sys.argv[1], sys.argv[2], [int(r) for r in sys.argv[3].split(",")], int(sys.argv[4]), sys.argv[5]
grains = sys.argv[6] == "grains"

def run(n, header_only=False):
    cmd = ["mpirun", "--allow-run-as-root", "--oversubscribe", "--bind-to", "none", "-np", str(n),
           "/usr/bin/time", "-f", "ORVEX_PEAK_KB %M", "pvbatch", "--symmetric", script, plugin, volume]
    if header_only:
        cmd.append("--header-only")
    elif grains:
        cmd.append("--grains")
    done = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = (done.stdout + done.stderr).decode(errors="replace")
    lines = text.splitlines()
    peaks = [int(kb) * 1024 for kb in re.findall(r"ORVEX_PEAK_KB (\d+)", text)]
    # The ranks' lines may come interleaved: take every report where it starts.
    decoder = json.JSONDecoder()
    reports, at = [], text.find('{"rank"')
    while at >= 0:
        reports.append(decoder.raw_decode(text, at)[0])
        at = text.find('{"rank"', at + 1)
    assert len(peaks) == n and len(reports) == n, lines
    return reports, peaks

rows = {}
for n in ranks:
    times, reads, ipfs, peaks, bases, slices = [], [], [], [], [], None
    for _ in range(reps):
        reports, p = run(n)
        times.append(max(r["seconds"] for r in reports))
        reads.append(max(r["read_seconds"] for r in reports))
        ipfs.append(max(r["ipf_seconds"] for r in reports))
        peaks.append(max(p))
        slices = [len(r["slices"]) for r in sorted(reports, key=lambda r: r["rank"])]
    for _ in range(reps):
        bases.append(max(run(n, header_only=True)[1]))
    rows[n] = {"seconds": statistics.median(times), "read": statistics.median(reads),
               "ipf": statistics.median(ipfs), "peak": statistics.median(peaks),
               "base": statistics.median(bases), "slices": slices}
print("volume %s (%.0f MB), mpirun --bind-to none -np N pvbatch --symmetric benchmarks/volume_mpi.py; "
      "median of %d runs; load average %.1f" % (os.path.basename(volume), os.path.getsize(volume) / 1e6, reps,
                                                 os.getloadavg()[0]))
label = "grains" if grains else "IPF"
print("%-6s %10s %8s %8s %14s %14s %14s  %s" % ("ranks", "open+" + label + " s", "read s", label + " s", "peak/rank MB",
                                                  "base/rank MB", "data/rank MB", "slices read per rank"))
for n, r in rows.items():
    print("%-6d %10.2f %8.2f %8.2f %14.0f %14.0f %14.0f  %s" % (n, r["seconds"], r["read"], r["ipf"],
                                                               r["peak"] / 1e6, r["base"] / 1e6,
                                                               (r["peak"] - r["base"]) / 1e6, r["slices"]))
if 1 in rows and len(rows) > 1 and grains:
    for n, r in rows.items():
        if n != 1:
            print("%d ranks: Reconstruct Grains %.2fx faster than 1 rank, data peak per rank %.2f x 1 rank's"
                  % (n, rows[1]["ipf"] / r["ipf"], (r["peak"] - r["base"]) / (rows[1]["peak"] - rows[1]["base"])))
elif 1 in rows and len(rows) > 1:
    one = rows[1]
    for n, r in rows.items():
        if n == 1:
            continue
        speed = one["seconds"] / r["seconds"]
        memory = (r["peak"] - r["base"]) / (one["peak"] - one["base"])
        print("%d ranks: %.2fx faster (goal >= 2.5x: %s), data peak per rank %.2f x 1 rank's (goal <= 0.35: %s)"
              % (n, speed, "met" if speed >= 2.5 else "missed", memory, "met" if memory <= 0.35 else "missed"))
PY
