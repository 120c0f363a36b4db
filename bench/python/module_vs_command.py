"""A bake through the Python module against the same bake by the command, on
the same files (medians of RUNS runs, each side in turn):

    PYTHONPATH=build/python python3 bench/python/module_vs_command.py build/ovelline [RUNS]

Jobs: the bundled example at 2048 x 2048, and two copies of a sheet of
100 352 triangles in different layouts (.obj, with a 2048 x 2048 PNG)
written into a temporary folder; each as files given by path, and the
sheet also as meshes in memory (arrays built once, outside the timing)."""

import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import ovelline

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "python"))
from ovelline_files import read_obj, read_png, write_png  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
COMMAND = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
N = 224


def write_sheet(path, layout):
    j, i = np.mgrid[0:N + 1, 0:N + 1]
    i, j = i.ravel(), j.ravel()
    x, y = 2.0 * i / N - 1, 2.0 * j / N - 1
    z = 0.02 * np.sin(13 * x) * np.cos(11 * y)
    qj, qi = np.mgrid[0:N, 0:N]
    first = (qj * (N + 1) + qi).ravel()
    faces = np.stack([first, first + 1, first + N + 2, first + N + 1], axis=1)
    corner = faces.ravel()
    ci, cj = corner % (N + 1), corner // (N + 1)
    if layout == "a":
        u, v = ci / N, cj / N
    else:  # the sheet's quarters as islands, each turned by a quarter more
        half = N // 2
        q = np.repeat((qi.ravel() >= half).astype(int) + 2 * (qj.ravel() >= half), 4)
        a, b = ci - half * (q % 2), cj - half * (q // 2)
        turned = [(a, b), (half - b, a), (half - a, half - b), (b, a)]
        ta, tb = np.choose(q, [t[0] for t in turned]), np.choose(q, [t[1] for t in turned])
        u = np.choose(q, [17 / 32, 1 / 32, 17 / 32, 1 / 32]) + ta * (14 / 32 / half)
        v = np.choose(q, [17 / 32, 17 / 32, 1 / 32, 1 / 32]) + tb * (14 / 32 / half)
    with open(path, "w") as out:
        out.write("".join(f"v {a:.6f} {b:.6f} {c:.6f}\n" for a, b, c in zip(x, y, z)))
        out.write("".join(f"vt {a:.6f} {b:.6f}\n" for a, b in zip(u, v)))
        out.write("".join(f"f {a + 1}/{4 * f + 1} {b + 1}/{4 * f + 2} {c + 1}/{4 * f + 3} {d + 1}/{4 * f + 4}\n"
                          for f, (a, b, c, d) in enumerate(faces)))


def median_time(run):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        write_sheet(work / "sheet_a.obj", "a")
        write_sheet(work / "sheet_b.obj", "b")
        y, x = np.mgrid[0:2048, 0:2048]
        painting = np.stack([(x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256], axis=2).astype(np.uint8)
        write_png(work / "painting.png", painting)

        def mesh(path, image=None):
            positions, indices, sizes, uvs, uv_indices = read_obj(path)
            return ovelline.Mesh(positions, indices.reshape(-1, 4), uvs, image=image, uv_indices=uv_indices)

        sheet_a, sheet_b = mesh(work / "sheet_a.obj", read_png(work / "painting.png")), mesh(work / "sheet_b.obj")
        example_a, example_b = ROOT / "examples" / "cube_layout_a.obj", ROOT / "examples" / "cube_layout_b.obj"
        jobs = [
            ("the example, 2048 x 2048", [example_a], [example_a], example_b, ["--size", "2048x2048"],
             {"size": 2048}),
            ("sheet of 100 352 triangles, 2048 x 2048", [work / "sheet_a.obj", "--texture", work / "painting.png"],
             [(work / "sheet_a.obj", work / "painting.png")], work / "sheet_b.obj", ["--size", "2048x2048"],
             {"size": 2048}),
            ("the same sheet, --best", [work / "sheet_a.obj", "--texture", work / "painting.png"],
             [(work / "sheet_a.obj", work / "painting.png")], work / "sheet_b.obj", ["--size", "2048x2048", "--best"],
             {"size": 2048, "best": True}),
        ]
        print(f"medians of {RUNS} runs; output written as PNG by both")
        for name, command_sources, module_sources, destination, arguments, options in jobs:
            command = [COMMAND, "bake", "-q", *map(str, command_sources), str(destination), *arguments,
                       "-o", str(work / "command.png")]
            command_time = median_time(lambda: subprocess.run(command, check=True))
            module_time = median_time(lambda: ovelline.bake(module_sources, destination,
                                                            output=work / "module.png", **options))
            same = (work / "command.png").read_bytes() == (work / "module.png").read_bytes()
            print(f"{name}: command {command_time:.3f} s, module (paths) {module_time:.3f} s"
                  f"{'' if same else '  (FILES DIFFER)'}")
            if "sheet" in name:
                memory_time = median_time(lambda: ovelline.bake(sheet_a, sheet_b, **options))
                print(f"{name}: module, meshes in memory, no file {memory_time:.3f} s")


main()
