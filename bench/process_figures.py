#!/usr/bin/env python3
"""Whole-process figures of `ovelline bake` on the large cases: wall time and
peak resident memory (from /usr/bin/time -v), and the phase times the command's
--json summary gives, medians of N runs.

    bench/process_figures.py BUILD_DIR[,BUILD_DIR...] INPUTS_DIR [--runs 5] [--cases 0,3]

With several build folders (say one of the main branch and one of a change),
the runs of each case take the builds in turn, so that a busy machine weighs
on all of them alike.

INPUTS_DIR holds what `bake_bench --triangles 200000,1000000 --sizes 4096
--shapes grid --no-phases --keep-files` leaves (grid_316_* and grid_707_*,
painted_4096.png); the script makes a noisy 4096 x 4096 PNG source of its own
(photo-like: it compresses as little as a real texture does) beside them.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import zlib
import random
import struct


def noisy_png(path, size):
    """An RGB PNG of gradients under noise (it compresses about as little as a
    photographed texture does), written with zlib at level 6."""
    if os.path.exists(path):
        return
    rng = random.Random(7)
    noise = bytes(rng.randrange(0, 64) for _ in range(size * 3 + 4099))
    ramp = bytes((x * 255 // size) & 0xC0 for x in range(size) for _ in range(3))
    rows = []
    for y in range(size):
        offset = (y * 1031) % 4099
        row = bytes(a | b for a, b in zip(ramp, noise[offset:offset + size * 3]))
        rows.append(b"\x00" + row)
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def with_texture(source_obj, folder, png_name, stem):
    """A copy of the source .obj and its .mtl that names png_name."""
    obj = os.path.join(folder, stem + ".obj")
    mtl = os.path.join(folder, stem + ".mtl")
    if not os.path.exists(obj):
        with open(source_obj) as src, open(obj, "w") as dst:
            for line in src:
                dst.write("mtllib " + stem + ".mtl\n" if line.startswith("mtllib ") else line)
    old_mtl = os.path.splitext(source_obj)[0] + ".mtl"
    with open(old_mtl) as src, open(mtl, "w") as dst:
        for line in src:
            dst.write("map_Kd " + png_name + "\n" if line.startswith("map_Kd ") else line)
    return obj


def run_once(command, cwd):
    summary = tempfile.NamedTemporaryFile(suffix=".json", delete=False).name
    full = ["/usr/bin/time", "-v"] + command + ["-q", "--json", summary]
    done = subprocess.run(full, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("failed: " + " ".join(command) + "\n" + done.stderr)
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\d+):([\d.]+)", done.stderr)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    with open(summary) as f:
        data = json.load(f)
    os.unlink(summary)
    phases = {p["name"]: p["seconds"] for p in data["phases"]}
    return int(wall.group(1)) * 60 + float(wall.group(2)), int(peak.group(1)) / 1024.0, phases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds")
    parser.add_argument("inputs")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default="")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds.split(",")]
    folder = os.path.abspath(args.inputs)
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    out = tempfile.mkdtemp(prefix="ovelline_figures_")
    noisy_png(os.path.join(folder, "noisy_4096.png"), 4096)
    grid = with_texture(os.path.join(folder, "grid_316_4096_source.obj"), folder, "noisy_4096.png",
                        "grid_316_noisy_source")
    grid_destination = os.path.join(folder, "grid_316_destination.obj")
    cases = [
        ("200k grid, 4096² from a noisy 4096² PNG, Targa",
         ["bake", grid, grid_destination, "--size", "4096x4096", "-o", os.path.join(out, "a.tga")]),
        ("200k grid, the same, PNG output",
         ["bake", grid, grid_destination, "--size", "4096x4096", "-o", os.path.join(out, "a.png")]),
        ("200k grid, the same, --best, Targa",
         ["bake", grid, grid_destination, "--size", "4096x4096", "--best", "-o", os.path.join(out, "b.tga")]),
        ("1 M grid pair (two ~130 MB .obj), 4096², Targa",
         ["bake", os.path.join(folder, "grid_707_4096_source.obj"), os.path.join(folder, "grid_707_destination.obj"),
          "--size", "4096x4096", "-o", os.path.join(out, "m.tga")]),
        ("the bundled example at 8192², Targa",
         ["bake", os.path.join(examples, "cube_layout_a.obj"), os.path.join(examples, "cube_layout_b.obj"), "--size",
          "8192x8192", "-o", os.path.join(out, "e.tga")]),
    ]
    chosen = [int(c) for c in args.cases.split(",") if c] or range(len(cases))
    print("| case | build | runs | whole s | peak MB | phases (median s) |")
    print("|---|---|---:|---:|---:|---|")
    for index in chosen:
        name, arguments = cases[index]
        results = {b: ([], [], []) for b in builds}
        for _ in range(args.runs):
            for build in builds:
                wall, peak, phases = run_once([os.path.join(build, "ovelline")] + arguments, folder)
                results[build][0].append(wall)
                results[build][1].append(peak)
                results[build][2].append(phases)
        for build in builds:
            walls, peaks, phase_runs = results[build]
            names = list(phase_runs[0].keys())
            phase_text = ", ".join(
                "%s %.2f" % (n, statistics.median(p.get(n, 0.0) for p in phase_runs)) for n in names)
            print("| %s | %s | %d | %.2f | %.0f | %s |" % (name, os.path.basename(build), args.runs,
                                                         statistics.median(walls), statistics.median(peaks),
                                                         phase_text), flush=True)


if __name__ == "__main__":
    main()
