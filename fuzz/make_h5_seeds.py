#!/usr/bin/env python3
"""Writes the seed corpora of the .h5ebsd fuzz targets: small scans made by
the sample-scan generator (`orvex generate`), imported into volumes
(`orvex import`: .ang and .ctf, one to three slices, one and two phases, the
slice options set), each encoded as a layout input (H5LayoutEncode) with a
few option bytes.

usage: make_h5_seeds.py ORVEX_BINARY H5LAYOUTENCODE_BINARY OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import h5py


def set_root_values(path, values):
    """Replaces root values of a volume, each kept of its type and shape."""
    with h5py.File(path, "r+") as f:
        for name, value in values.items():
            dtype, shape = f[name].dtype, f[name].shape
            del f[name]
            f.create_dataset(name, data=np.full(shape, value, dtype=dtype))


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def main():
    orvex, encode, out = sys.argv[1], sys.argv[2], sys.argv[3]
    targets = {t: os.path.join(out, t) for t in ("H5AngReaderFuzz", "H5CtfReaderFuzz", "H5EbsdVolumeFuzz",
                                                 "H5OinaReaderFuzz", "EdaxH5ReaderFuzz")}
    for d in targets.values():
        os.makedirs(d, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        volumes = []
        for fmt, slices, phases, extra in (("ang", 2, 2, []), ("ang", 1, 1, ["--rotate-slice", "--reorder-array"]),
                                           ("ctf", 2, 1, ["--align-eulers"]), ("ctf", 3, 2, ["--stacking", "high-to-low"])):
            scans = []
            for i in range(slices):
                scan = os.path.join(tmp, f"{fmt}{slices}{phases}_{i}.{fmt}")
                run(orvex, "generate", "--format", fmt, "--cols", "4", "--rows", "3", "--phases", str(phases),
                    "--seed", str(i + 1), scan)
                scans.append(scan)
            volume = os.path.join(tmp, f"{fmt}-{slices}-slices-{phases}-phases.h5ebsd")
            run(orvex, "import", "--output", volume, *extra, *scans)
            volumes.append((fmt, volume))
        # The instruments' HDF5 files of generated scans (orvex generate).
        for fmt, target, extra in (("h5oina", "H5OinaReaderFuzz", []), ("h5oina", "H5OinaReaderFuzz", ["--phases", "2"]),
                                   ("edax-h5", "EdaxH5ReaderFuzz", ["--phases", "2"]),
                                   ("edax-h5", "EdaxH5ReaderFuzz", ["--grid", "hex", "--seed", "3"])):
            name = f"{fmt}-{len(extra)}.{'h5' if fmt == 'edax-h5' else fmt}"
            scan = os.path.join(tmp, name)
            run(orvex, "generate", "--format", fmt, "--cols", "4", "--rows", "3", *extra, scan)
            for options in ("00", "0f"):
                run(encode, scan, os.path.join(targets[target], f"{name}-{options}"), options)
        for fmt, volume in volumes:
            name = os.path.basename(volume)
            slice_target = "H5AngReaderFuzz" if fmt == "ang" else "H5CtfReaderFuzz"
            for options in ("00", "0f"):
                run(encode, volume, os.path.join(targets[slice_target], f"{name}-{options}"), options)
            # Volume options: bit 0 the .ctf reader, bit 1 high-to-low, bit 2 a
            # quality filter, bit 3 buffers one row short.
            reader = 0 if fmt == "ang" else 1
            for label, bits in (("plain", 0), ("filtered-high-to-low", 6), ("row-short", 8)):
                run(encode, volume, os.path.join(targets["H5EbsdVolumeFuzz"], f"{name}-{label}"),
                    "%02x" % (reader | bits))
            # Root values that lie about the slices (the readers must refuse
            # them before allocating anything): dimensions far beyond the
            # slices', below them, and a slice range past the slice groups.
            for label, values in (("dims-5000", {"Max X Points": 5000, "Max Y Points": 5000}),
                                  ("dims-below-slices", {"Max X Points": 3}),
                                  ("range-overflow", {"ZStartIndex": -2 ** 31, "ZEndIndex": 2 ** 31 - 1})):
                lying = os.path.join(tmp, f"{name}-{label}.h5ebsd")
                shutil.copy(volume, lying)
                set_root_values(lying, values)
                run(encode, lying, os.path.join(targets["H5EbsdVolumeFuzz"], f"{name}-{label}"),
                    "%02x" % (reader | 4))


if __name__ == "__main__":
    main()
