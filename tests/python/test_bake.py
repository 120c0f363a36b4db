"""The ovelline module against the ovelline command: the same job as paths
or as meshes in memory bakes the command's bytes; errors raise with the
command's message; several channels come back as several images."""

import os
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

import ovelline
from ovelline_files import (EXAMPLES, read_image, read_obj, read_png, run_command, write_gltf, write_png)

CUBE_A = EXAMPLES / "cube_layout_a.obj"
CUBE_B = EXAMPLES / "cube_layout_b.obj"
PAINTED = EXAMPLES / "cube_painted.png"


def obj_mesh(path, image=None, layout="corners", name=""):
    """The example's .obj as an ovelline.Mesh, laid out in one of the ways the
    constructor takes."""
    positions, indices, sizes, uvs, uv_indices = read_obj(path)
    if layout == "corners":  # flat indices, face sizes, one uv per corner
        return ovelline.Mesh(positions, indices, uvs[uv_indices], image=image, name=name, face_sizes=sizes)
    if layout == "quads":  # (F, 4) faces, uvs picked by uv_indices
        assert (sizes == 4).all()
        return ovelline.Mesh(positions, indices.reshape(-1, 4), uvs, image=image, name=name, uv_indices=uv_indices)
    if layout == "float32":
        return ovelline.Mesh(positions.astype(np.float32), indices.astype(np.uint32).reshape(-1, 4),
                             uvs[uv_indices].astype(np.float32), image=image, name=name)
    raise ValueError(layout)


# The bundled example, as files and as meshes in memory: every way of handing
# it over bakes the command's file.
EXAMPLE_JOBS = [
    # name, source, destination, keyword options, the command's arguments
    ("paths, Targa", lambda: str(CUBE_A), lambda: str(CUBE_B), {}, [CUBE_A, CUBE_B]),
    ("paths as Path objects, PNG", lambda: CUBE_A, lambda: CUBE_B, {}, [CUBE_A, CUBE_B]),
    (".ac files", lambda: EXAMPLES / "cube_layout_a.ac", lambda: EXAMPLES / "cube_layout_b.ac", {},
     [EXAMPLES / "cube_layout_a.ac", EXAMPLES / "cube_layout_b.ac"]),
    ("source in memory, destination a path", lambda: obj_mesh(CUBE_A, read_png(PAINTED)), lambda: str(CUBE_B), {},
     [CUBE_A, CUBE_B]),
    ("both in memory, polygons with face sizes", lambda: [obj_mesh(CUBE_A, read_png(PAINTED))],
     lambda: obj_mesh(CUBE_B), {}, [CUBE_A, CUBE_B]),
    ("both in memory, (F, 4) quads and uv indices", lambda: obj_mesh(CUBE_A, read_png(PAINTED), "quads"),
     lambda: obj_mesh(CUBE_B, layout="quads"), {}, [CUBE_A, CUBE_B]),
    ("float32 arrays, a size and options", lambda: obj_mesh(CUBE_A, read_png(PAINTED), "float32"),
     lambda: obj_mesh(CUBE_B, layout="float32"), {"size": (96, 64), "best": True, "threads": 3},
     ["--size", "96x64", "--best", "--threads", "3", CUBE_A, CUBE_B]),
    ("a path with a texture in memory's stead", lambda: [(CUBE_A, PAINTED)], lambda: obj_mesh(CUBE_B),
     {"padding": 2, "texel_centers": True, "whole_buffer": True},
     ["--padding", "2", "--texel-centers", "--whole-buffer", CUBE_A, "--texture", PAINTED, CUBE_B]),
]


@pytest.mark.parametrize("name,source,destination,options,arguments", EXAMPLE_JOBS,
                         ids=[job[0] for job in EXAMPLE_JOBS])
def test_example_bakes_the_commands_bytes(tmp_path, name, source, destination, options, arguments):
    suffix = ".png" if "PNG" in name else ".tga"
    status, stderr = run_command("bake", "-q", *arguments, "-o", tmp_path / f"command{suffix}")
    assert status == 0, stderr
    expected = (tmp_path / f"command{suffix}").read_bytes()

    result = ovelline.bake(source(), destination(), output=tmp_path / f"module{suffix}", **options)
    assert (tmp_path / f"module{suffix}").read_bytes() == expected
    assert list(result.images) == ["texture"]
    image = result.images["texture"]
    assert image.dtype == np.uint8 and image.flags.c_contiguous
    np.testing.assert_array_equal(image, read_image(tmp_path / f"command{suffix}"))
    # In memory only: the same pixels, and nothing written.
    before = sorted(os.listdir(tmp_path))
    again = ovelline.bake(source(), destination(), **options)
    np.testing.assert_array_equal(again.image, image)
    assert sorted(os.listdir(tmp_path)) == before
    assert again.baked[0].path == ""


def test_plain_example_is_the_bundled_picture_top_row_first():
    result = ovelline.bake(CUBE_A, CUBE_B)
    expected = read_image(EXAMPLES / "cube_layout_b_baked.tga")
    np.testing.assert_array_equal(result.image, expected)
    assert result.summary["faces"]["paired"] == 24, result.summary  # the --json summary, as a dict
    assert result.warnings == []


def test_summary_and_json_file_are_the_commands(tmp_path):
    status, stderr = run_command("bake", "-q", CUBE_A, CUBE_B, "-o", tmp_path / "c.tga", "--json", tmp_path / "c.json")
    assert status == 0, stderr
    result = ovelline.bake(CUBE_A, CUBE_B, output=tmp_path / "m.tga", json=tmp_path / "m.json")
    import json
    from_file = json.loads((tmp_path / "m.json").read_text())
    command = json.loads((tmp_path / "c.json").read_text())
    # Times, memory and the output's name differ from run to run; what was
    # read, paired and written does not.
    for summary in (command, from_file, result.summary):
        for key in ("phases", "seconds", "peak_memory_bytes"):
            summary.pop(key)
        for output in summary["outputs"]:
            output.pop("path")
    assert result.summary == command
    assert from_file == command
    assert result.summary["outputs"][0]["width"] == 512


# Jobs the command refuses: the module raises ovelline.Error with the
# command's message and its exit status.
BAD_JOBS = [
    # name, bake() arguments, the command's arguments
    ("a missing source file", (["missing.obj"], CUBE_B), {}, ["missing.obj", CUBE_B]),
    ("a pose that is no turn", ([CUBE_A], CUBE_B), {"pose": "x,x,y"}, ["--pose", "x,x,y", CUBE_A, CUBE_B]),
    ("a missing texture", ([(CUBE_A, "missing.png")], CUBE_B), {}, [CUBE_A, "--texture", "missing.png", CUBE_B]),
    ("an object the file lacks", ([CUBE_A], f"{CUBE_B}#nothing"), {}, [CUBE_A, f"{CUBE_B}#nothing"]),
    ("a source that is an image", ([PAINTED], CUBE_B), {}, [PAINTED, CUBE_B]),
]


@pytest.mark.parametrize("name,objects,options,arguments", BAD_JOBS, ids=[job[0] for job in BAD_JOBS])
def test_errors_raise_the_commands_message(tmp_path, monkeypatch, name, objects, options, arguments):
    monkeypatch.chdir(tmp_path)
    output = options.pop("output", "out.tga")
    status, stderr = run_command("bake", "-q", *arguments, "-o", output, cwd=tmp_path)
    assert status != 0
    with pytest.raises(ovelline.Error) as raised:
        ovelline.bake(*objects, output=output, **options)
    message = str(raised.value)
    assert message and message in stderr, f"{message!r} not in the command's {stderr!r}"
    assert raised.value.status == status
    assert os.listdir(tmp_path) == []


# Values out of range: the command names its option, the module the keyword
# (the same range, the same exit status).
RANGE_ERRORS = [
    ("padding out of range", {"padding": 70000}, ["--padding", "70000"], ["padding", "70000", "0 to 65535"]),
    ("no threads", {"threads": 0}, ["--threads", "0"], ["threads", "1 to 64"]),
    ("65 threads", {"threads": 65}, ["--threads", "65"], ["threads", "1 to 64"]),
    ("a zero size", {"size": (0, 16)}, ["--size", "0x16"], ["size"]),
]


@pytest.mark.parametrize("name,options,arguments,words", RANGE_ERRORS, ids=[case[0] for case in RANGE_ERRORS])
def test_values_out_of_range_raise_as_the_command_refuses_them(tmp_path, name, options, arguments, words):
    status, stderr = run_command("bake", "-q", *arguments, CUBE_A, CUBE_B, "-o", tmp_path / "c.tga")
    assert status == 2, stderr
    with pytest.raises(ovelline.Error) as raised:
        ovelline.bake(CUBE_A, CUBE_B, output=tmp_path / "m.tga", **options)
    assert raised.value.status == status
    for word in words:
        assert word in str(raised.value)
    assert os.listdir(tmp_path) == []


def test_a_destination_mesh_from_arrays_takes_the_size_asked_for(tmp_path):
    # The example's destination built from arrays in code: the cube's layout
    # B given per vertex (one uv per position) would lose its seams, so it is
    # given per corner; no image, so the size says how large the bake is.
    positions, indices, sizes, uvs, uv_indices = read_obj(CUBE_B)
    destination = ovelline.Mesh(positions.tolist(), indices.reshape(-1, 4).tolist(), uvs[uv_indices].tolist(),
                                name="cube b")
    assert (destination.vertex_count, destination.face_count) == (len(positions), len(sizes))
    status, stderr = run_command("bake", "-q", CUBE_A, CUBE_B, "--size", "40x24", "-o", tmp_path / "c.png")
    assert status == 0, stderr
    result = ovelline.bake(CUBE_A, destination, size=(40, 24))
    assert result.image.shape == (24, 40, 3)
    np.testing.assert_array_equal(result.image, read_png(tmp_path / "c.png"))


def test_per_vertex_uvs_are_each_corners_vertexs(tmp_path):
    # A sheet of two triangles whose vertices each have one uv: per vertex
    # and spelled out per corner are the same mesh.
    positions = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], dtype=np.float64)
    faces = np.array([[0, 1, 2], [0, 2, 3]])
    per_vertex = np.array([[0.1, 0.1], [0.9, 0.2], [0.8, 0.9], [0.2, 0.8]])
    painted = np.zeros((8, 8, 3), dtype=np.uint8)
    painted[..., 0] = np.arange(8)[None, :] * 30
    painted[..., 1] = np.arange(8)[:, None] * 30
    source = ovelline.Mesh(positions, faces, np.array([[0, 0], [1, 0], [1, 1], [0, 1]]), image=painted)
    by_vertex = ovelline.bake(source, ovelline.Mesh(positions, faces, per_vertex), size=16).image
    by_corner = ovelline.bake(source, ovelline.Mesh(positions, faces, per_vertex[faces.ravel()]), size=16).image
    np.testing.assert_array_equal(by_vertex, by_corner)
    assert by_vertex.std() > 0  # the painting came across
    # A painting handed as a view (rows read backwards, every other column)
    # is its pixels, as a copy of them is.
    wide = np.repeat(painted[::-1], 2, axis=1)
    view = ovelline.Mesh(positions, faces, np.array([[0, 0], [1, 0], [1, 1], [0, 1]]), image=wide[::-1, ::2])
    np.testing.assert_array_equal(ovelline.bake(view, ovelline.Mesh(positions, faces, per_vertex), size=16).image,
                                  by_vertex)


# Arguments the module refuses before any bake, with the exception a Python
# user expects.
SHEET = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0]], dtype=np.float64)
SHEET_UVS = np.array([[0, 0], [1, 0], [1, 1]], dtype=np.float64)
BAD_ARGUMENTS = [
    ("an unknown keyword", lambda: ovelline.bake(CUBE_A, CUBE_B, colour="red"), TypeError, "colour"),
    ("a misspelt option", lambda: ovelline.bake(CUBE_A, CUBE_B, texel_centres=True), TypeError, "texel_centres"),
    ("an unknown choice", lambda: ovelline.bake(CUBE_A, CUBE_B, unmatched="paint"), ValueError, "nearest, closest"),
    ("a number for a source", lambda: ovelline.bake([7], CUBE_B), TypeError, "a source"),
    ("no sources", lambda: ovelline.bake([], CUBE_B), ValueError, "at least one source"),
    ("a vertex index past the end", lambda: ovelline.Mesh(SHEET, [[0, 1, 3]], SHEET_UVS), ValueError, "faces[2] is 3"),
    ("a negative index", lambda: ovelline.Mesh(SHEET, [[0, -1, 2]], SHEET_UVS), ValueError, "faces[1] is -1"),
    ("float indices", lambda: ovelline.Mesh(SHEET, [[0.0, 1.0, 2.0]], SHEET_UVS), TypeError, "integers"),
    ("positions of two columns", lambda: ovelline.Mesh(SHEET[:, :2], [[0, 1, 2]], SHEET_UVS), ValueError,
     "(N, 3), not (3, 2)"),
    ("a NaN position", lambda: ovelline.Mesh(SHEET * np.nan, [[0, 1, 2]], SHEET_UVS), ValueError, "not finite"),
    ("uvs for neither corners nor vertices", lambda: ovelline.Mesh(SHEET, [[0, 1, 2]], SHEET_UVS[:2]), ValueError,
     "one per corner (3) or one per vertex (3)"),
    ("face sizes that do not add up", lambda: ovelline.Mesh(SHEET, [0, 1, 2], SHEET_UVS, face_sizes=[4]), ValueError,
     "add up to 4 corners"),
    ("a two-corner face", lambda: ovelline.Mesh(SHEET, [0, 1, 2], SHEET_UVS, face_sizes=[2, 1]), ValueError,
     "3 corners or more"),
    ("a float image", lambda: ovelline.Mesh(SHEET, [[0, 1, 2]], SHEET_UVS, image=np.zeros((2, 2, 3))), TypeError,
     "uint8"),
    ("a five-channel image", lambda: ovelline.Mesh(SHEET, [[0, 1, 2]], SHEET_UVS,
                                                    image=np.zeros((2, 2, 5), np.uint8)), ValueError, "1 to 4"),
]


@pytest.mark.parametrize("name,call,exception,words", BAD_ARGUMENTS, ids=[case[0] for case in BAD_ARGUMENTS])
def test_bad_arguments_raise_before_baking(name, call, exception, words):
    with pytest.raises(exception) as raised:
        call()
    assert words in str(raised.value)


def sheet(layout):
    """A 4 x 4 bumpy sheet of triangles, each corner its own vertex:
    positions (96, 3) and uvs (96, 2), in one of two layouts."""
    positions, uvs = [], []
    for y in range(4):
        for x in range(4):
            quad = [(x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1)]
            for corners in ((0, 1, 2), (0, 2, 3)):
                for c in corners:
                    qx, qy = quad[c]
                    positions.append((qx / 4, qy / 4, 0.25 * ((qx * qy) % 3)))
                    if layout == "a":
                        uvs.append((qx / 4, qy / 4))
                    else:  # turned by a quarter and mirrored, cell by cell
                        uvs.append(((3 - y + (qy - y)) / 4, (3 - x + (qx - x)) / 4))
    return np.array(positions, dtype=np.float32), np.array(uvs, dtype=np.float32)


def sheet_gltf(path, layout, channels):
    """The sheet as a .gltf with one texture per channel (PNG files beside it)."""
    positions, uvs = sheet(layout)
    material = {"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}
    keys = {"normal": "normalTexture", "emissive": "emissiveTexture", "occlusion": "occlusionTexture"}
    images = []
    for i, (channel, pixels) in enumerate(channels.items()):
        name = f"{path.stem}_{channel}.png"
        write_png(path.parent / name, pixels)
        images.append(name)
        if channel != "basecolor":
            material[keys[channel]] = {"index": i}
    if "emissive" in channels:
        material["emissiveFactor"] = [1, 1, 1]
    write_gltf(path, positions.reshape(-1, 3, 3), uvs.reshape(-1, 3, 2), [material], images)


def sheet_mesh(layout, channels):
    """The sheet as an ovelline.Mesh, its further channels as textures=."""
    positions, uvs = sheet(layout)
    return ovelline.Mesh(positions, np.arange(len(positions)), uvs, image=channels["basecolor"],
                         textures={k: v for k, v in channels.items() if k != "basecolor"})


def painted(seed, size=32, channels=3):
    generator = np.random.default_rng(seed)
    return generator.integers(0, 256, size=(size, size, channels), dtype=np.uint8)


def test_several_channels_are_the_commands_files(tmp_path):
    source_channels = {"basecolor": painted(1, channels=4), "normal": painted(2), "emissive": painted(3)}
    sheet_gltf(tmp_path / "source.gltf", "a", source_channels)
    destination_channels = {"basecolor": painted(4, 24, 4), "normal": painted(5, 24), "emissive": painted(6, 24)}
    sheet_gltf(tmp_path / "destination.gltf", "b", destination_channels)
    (tmp_path / "command").mkdir()
    (tmp_path / "module").mkdir()
    status, stderr = run_command("bake", "-q", tmp_path / "source.gltf", tmp_path / "destination.gltf",
                                 "--all-textures", "-o", tmp_path / "command" / "out.png")
    assert status == 0, stderr
    result = ovelline.bake(tmp_path / "source.gltf", tmp_path / "destination.gltf", all_textures=True,
                           output=tmp_path / "module" / "out.png")
    written = sorted(os.listdir(tmp_path / "command"))
    assert sorted(os.listdir(tmp_path / "module")) == written
    assert len(written) == 3, written
    for name in written:
        assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "command" / name).read_bytes(), name
    assert len(result.images) == 3
    for baked in result.baked:
        np.testing.assert_array_equal(baked.pixels, read_png(baked.path))
        assert baked.pixels.shape[:2] == (24, 24)
    # Channels by name: the normal map is told apart from the colour.
    normal = [key for key in result.images if "normal" in key]
    assert len(normal) == 1
    np.testing.assert_array_equal(result.images[normal[0]],
                                  read_png(tmp_path / "command" / "out_normal.png"))

    # The same meshes in memory, their further channels as textures=: the
    # same images under the same names (the normal map's frames turned as
    # the file's are).
    in_memory = ovelline.bake(sheet_mesh("a", source_channels), sheet_mesh("b", destination_channels),
                              all_textures=True)
    assert sorted(in_memory.images) == sorted(result.images)
    for key in result.images:
        np.testing.assert_array_equal(in_memory.images[key], result.images[key], err_msg=key)


def test_progress_comes_with_phases_and_a_raising_callback_raises_after(tmp_path):
    calls = []
    ovelline.bake(CUBE_A, CUBE_B, size=256, progress=lambda phase, fraction: calls.append((phase, fraction)))
    assert all(isinstance(p, str) and p and 0.0 <= f <= 1.0 for p, f in calls), calls
    # The plug-in's phases in order, each reaching its end.
    phases = list(dict.fromkeys(p for p, f in calls))
    assert phases == ["Examining geometry", "Rendering", "Resampling"], phases
    assert all(any(f == 1.0 for p, f in calls if p == phase) for phase in phases), calls

    # Every line as it comes, the same as the result's messages.
    lines = []
    result = ovelline.bake(CUBE_A, CUBE_B, size=64, message=lines.append)
    assert lines == result.messages and "Rendering..." in lines, lines

    class Stop(Exception):
        pass

    def stop(phase, fraction):
        raise Stop(phase)

    with pytest.raises(Stop):
        ovelline.bake(CUBE_A, CUBE_B, output=tmp_path / "out.tga", progress=stop)
    # The bake itself ran to its end: its file is whole.
    assert (tmp_path / "out.tga").read_bytes() == (EXAMPLES / "cube_layout_b_baked.tga").read_bytes()


def test_other_python_threads_run_while_it_bakes():
    # With a switch interval of an hour, a thread holding the interpreter
    # keeps it until it gives it up itself: a counting thread (which gives it
    # up after every step) counts between two progress reports only if the
    # bake gave the interpreter up while it worked.
    counter = [0]
    running = threading.Event()
    done = threading.Event()

    def count():
        running.set()
        while not done.is_set():
            counter[0] += 1
            time.sleep(0)

    seen = []
    interval = sys.getswitchinterval()
    thread = threading.Thread(target=count)
    thread.start()
    running.wait()
    sys.setswitchinterval(3600)
    try:
        ovelline.bake(CUBE_A, CUBE_B, size=1024, best=True, threads=1,
                      progress=lambda phase, fraction: seen.append(counter[0]))
    finally:
        sys.setswitchinterval(interval)
        done.set()
        thread.join()
    assert len(seen) >= 2
    assert seen[-1] > seen[0], seen


def test_quiet_holds_the_plugins_lines_and_images_can_stay_in_their_files(tmp_path):
    loud = ovelline.bake(CUBE_A, CUBE_B)
    quiet = ovelline.bake(CUBE_A, CUBE_B, quiet=True, output=tmp_path / "quiet.tga", images_in_result=False)
    assert "Rendering..." in loud.messages
    assert "Rendering..." not in quiet.messages
    # The file is the bake; nothing of it comes back in memory.
    assert quiet.images == {} and quiet.baked == []
    assert (tmp_path / "quiet.tga").read_bytes() == (EXAMPLES / "cube_layout_b_baked.tga").read_bytes()
