# The Blender add-on, run headless:
#   blender -b --factory-startup --python-exit-code 1 --python transfer_texture_test.py
# with OVELLINE_PYTHONPATH (the build's python/), OVELLINE_COMMAND (the
# command), OVELLINE_SOURCE_DIR (the source tree) set.
#
# Two copies of a bumpy sheet with different UV layouts are built in
# Blender, the source painted; the operator bakes the source into the
# destination; the new image must equal, pixel for pixel, the command's bake
# of the same two objects exported as .obj files with the same painting as a
# PNG file. Every coordinate is a multiple of 1/64 (exact in a float and in
# the six decimals the .obj export writes), so the export changes nothing and
# the pixels must be the same, not merely close.

import ctypes
import os
import subprocess
import sys
import tempfile
import traceback
from pathlib import Path

import bpy
import numpy as np

SOURCE_DIR = Path(os.environ["OVELLINE_SOURCE_DIR"])
sys.path.insert(0, str(SOURCE_DIR / "blender"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "python"))

import ovelline_transfer  # noqa: E402
from ovelline_files import read_obj, read_png, write_png  # noqa: E402

N = 8  # quads a side


def sheet_positions():
    return [(i / 4 - 1, j / 4 - 1, ((i * j + i) % 5) / 8) for j in range(N + 1) for i in range(N + 1)]


def sheet_faces():
    return [(j * (N + 1) + i, j * (N + 1) + i + 1, (j + 1) * (N + 1) + i + 1, (j + 1) * (N + 1) + i)
            for j in range(N) for i in range(N)]


def layout_a(i, j, qi, qj):
    return i / N, j / N


def layout_b(i, j, qi, qj):
    # Four islands, one per quarter (qi, qj) of the sheet, each turned by its
    # own quarter turn (one also mirrored) and moved into another corner; a
    # vertex on a cut between quarters is a corner in two islands.
    half = N // 2
    quarter = qi + 2 * qj
    a, b = i - half * qi, j - half * qj
    a, b = [(a, b), (half - b, a), (half - a, half - b), (b, a)][quarter]
    origin = [(17, 17), (1, 17), (17, 1), (1, 1)][quarter]
    return (origin[0] + a * 7 / 2) / 32, (origin[1] + b * 7 / 2) / 32


def make_object(name, layout, location=(0.0, 0.0, 0.0), scale=(1.0, 1.0, 1.0)):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(sheet_positions(), [], sheet_faces())
    uv_layer = mesh.uv_layers.new(name="UVMap")
    for polygon in mesh.polygons:
        first = polygon.vertices[0]  # the face's corner of least i and j
        qi, qj = int(first % (N + 1) >= N // 2), int(first // (N + 1) >= N // 2)
        for loop_index in polygon.loop_indices:
            vertex = mesh.loops[loop_index].vertex_index
            uv_layer.data[loop_index].uv = layout(vertex % (N + 1), vertex // (N + 1), qi, qj)
    obj = bpy.data.objects.new(name, mesh)
    obj.location = location
    obj.scale = scale
    bpy.context.scene.collection.objects.link(obj)
    return obj


def painting():
    y, x = np.mgrid[0:64, 0:64]
    pixels = np.empty((64, 64, 4), dtype=np.uint8)
    pixels[..., 0] = (x * 4) % 256
    pixels[..., 1] = (y * 4) % 256
    pixels[..., 2] = ((x // 8 + y // 8) % 2) * 200 + 30
    pixels[..., 3] = 255
    return pixels


def paint(obj, pixels):
    """A material whose Base Color is an Image Texture of pixels (top row first)."""
    height, width, _ = pixels.shape
    image = bpy.data.images.new(f"{obj.name}_painting", width=width, height=height, alpha=True)
    image.pixels.foreach_set((pixels[::-1].astype(np.float32) / 255.0).ravel())
    material = bpy.data.materials.new(f"{obj.name}_material")
    material.use_nodes = True
    tree = material.node_tree
    bsdf = tree.nodes["Principled BSDF"]
    node = tree.nodes.new('ShaderNodeTexImage')
    node.image = image
    tree.links.new(node.outputs["Color"], bsdf.inputs["Base Color"])
    obj.data.materials.append(material)


def select(sources, destination):
    bpy.ops.object.select_all(action='DESELECT')
    for obj in sources + [destination]:
        obj.select_set(True)
    bpy.context.view_layer.objects.active = destination


def blender_pixels(image):
    width, height = image.size
    flat = np.empty(width * height * 4, dtype=np.float32)
    image.pixels.foreach_get(flat)
    return np.rint(flat * 255).astype(np.uint8).reshape(height, width, 4)[::-1]


def export_obj(obj, path):
    bpy.ops.object.select_all(action='DESELECT')
    obj.select_set(True)
    bpy.ops.wm.obj_export(filepath=str(path), export_selected_objects=True, apply_modifiers=True, export_uv=True,
                          export_normals=False, export_materials=False, forward_axis='Y', up_axis='Z')


def command(*arguments):
    done = subprocess.run([os.environ["OVELLINE_COMMAND"], *map(str, arguments)], capture_output=True, text=True)
    return done.returncode, done.stderr


def reset_scene():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images):
        for item in list(collection):
            collection.remove(item)


# The operator's settings and the command's options that say the same.
CASES = [
    # Run twice: the second run replaces the first one's image and node.
    ("plain", {"size": 128}, ["--size", "128x128"], {"twice": True}),
    ("best, padding 4", {"size": 96, "best": True, "padding": 4}, ["--size", "96x96", "--best", "--padding", "4"], {}),
    ("unmatched left", {"size": 64, "unmatched": 'leave'}, ["--size", "64x64", "--unmatched", "leave"], {}),
    # Both moved, the destination triangulated by a modifier: the evaluated
    # mesh in world space is what goes across.
    ("moved, triangulated", {"size": 128}, ["--size", "128x128"], {"location": (1.5, -0.25, 2.0), "triangulate": True}),
    # The destination mirrored by its object's scale: baked mirrored, with
    # the command's warning in Blender's report.
    ("mirrored destination", {"size": 128}, ["--size", "128x128"], {"mirror": True, "warning": "mirror image"}),
]

libc = ctypes.CDLL(None)


def console_of(call):
    """What call prints on standard output, where a headless Blender shows an
    operator's reports ("Warning: ...")."""
    with tempfile.TemporaryFile() as capture:
        sys.stdout.flush()
        libc.fflush(None)
        saved = os.dup(1)
        os.dup2(capture.fileno(), 1)
        try:
            call()
        finally:
            sys.stdout.flush()
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
        capture.seek(0)
        text = capture.read().decode("utf-8", "replace")
    sys.stdout.write(text)
    return text


def run_case(work, name, settings, arguments, placement):
    reset_scene()
    location = placement.get("location", (0.0, 0.0, 0.0))
    source = make_object("Source", layout_a, location)
    destination = make_object("Destination", layout_b, location,
                              (-1.0, 1.0, 1.0) if placement.get("mirror") else (1.0, 1.0, 1.0))
    if placement.get("triangulate"):
        destination.modifiers.new("Triangulate", 'TRIANGULATE')
    pixels = painting()
    paint(source, pixels)
    select([source], destination)
    console = console_of(lambda: bpy.ops.object.ovelline_transfer(**settings))
    warnings = [line for line in console.splitlines() if line.startswith("Warning: Ovelline:")]
    if "warning" in placement:
        assert any(placement["warning"] in w for w in warnings), f"{name}: no warning of a {placement['warning']}"
    else:
        assert not warnings, f"{name}: warned {warnings}"

    if placement.get("twice"):
        select([source], destination)
        bpy.ops.object.ovelline_transfer(**settings)
        nodes = destination.material_slots[0].material.node_tree.nodes
        assert len([n for n in nodes if n.type == 'TEX_IMAGE']) == 1, f"{name}: {[n.name for n in nodes]}"
        assert len([i for i in bpy.data.images if i.name.startswith("Destination_")]) == 1
    baked = bpy.data.images.get("Destination_basecolor")
    assert baked is not None, f"{name}: no image Destination_basecolor"
    assert baked.packed_file is not None, f"{name}: the image is not packed"
    links = destination.material_slots[0].material.node_tree.nodes["Principled BSDF"].inputs["Base Color"].links
    assert links and links[0].from_node.image == baked, f"{name}: the image is not the material's base colour"

    folder = work / name.replace(" ", "_").replace(",", "")
    folder.mkdir()
    export_obj(source, folder / "source.obj")
    export_obj(destination, folder / "destination.obj")
    write_png(folder / "painting.png", pixels)
    status, stderr = command("bake", folder / "source.obj", "--texture", folder / "painting.png",
                             folder / "destination.obj", *arguments, "-o", folder / "command.png")
    assert status == 0, f"{name}: the command failed: {stderr}"
    if "warning" in placement:
        assert placement["warning"] in stderr, f"{name}: the command did not warn: {stderr}"
    expected = read_png(folder / "command.png")
    got = blender_pixels(baked)
    assert got.shape[:2] == expected.shape[:2], f"{name}: {got.shape} against the command's {expected.shape}"
    channels = expected.shape[2]
    compared = got[..., :3] if channels == 3 else got
    different = np.any(compared != expected[..., :compared.shape[2]], axis=2)
    assert not different.any(), (f"{name}: {int(different.sum())} of {different.size} pixels differ from the "
                                 f"command's, first at {tuple(np.argwhere(different)[0])}")
    assert expected.std() > 0, f"{name}: the bake is blank"
    print(f"PASS  {name}: {got.shape[1]} x {got.shape[0]}, the command's pixels")


def add_normal_map(obj, pixels):
    """A Normal Map node fed by an Image Texture of pixels, into the Normal input."""
    height, width, _ = pixels.shape
    image = bpy.data.images.new(f"{obj.name}_normals", width=width, height=height, alpha=False)
    image.colorspace_settings.name = 'Non-Color'
    rgba = np.full((height, width, 4), 255, dtype=np.uint8)
    rgba[..., :3] = pixels
    image.pixels.foreach_set((rgba[::-1].astype(np.float32) / 255.0).ravel())
    tree = obj.material_slots[0].material.node_tree
    node = tree.nodes.new('ShaderNodeTexImage')
    node.image = image
    normal_map = tree.nodes.new('ShaderNodeNormalMap')
    tree.links.new(node.outputs["Color"], normal_map.inputs["Color"])
    tree.links.new(normal_map.outputs["Normal"], tree.nodes["Principled BSDF"].inputs["Normal"])


def run_all_textures_case(work):
    # Base colour and a normal map on both objects: with All Textures the
    # operator makes one image per channel, the normal map on a Normal Map
    # node; each image is the module's bake of the exported .obj files with
    # the same images (the command's --texture takes one image only).
    reset_scene()
    source = make_object("Source", layout_a)
    destination = make_object("Destination", layout_b)
    generator = np.random.default_rng(7)
    source_normals = generator.integers(0, 256, size=(32, 32, 3), dtype=np.uint8)
    destination_normals = generator.integers(0, 256, size=(48, 48, 3), dtype=np.uint8)
    paint(source, painting())
    add_normal_map(source, source_normals)
    paint(destination, painting()[:48, :48])
    add_normal_map(destination, destination_normals)
    select([source], destination)
    bpy.ops.object.ovelline_transfer(all_textures=True)
    colour, normal = bpy.data.images.get("Destination_basecolor"), bpy.data.images.get("Destination_normal")
    assert colour is not None and normal is not None, [i.name for i in bpy.data.images]
    assert normal.colorspace_settings.name == 'Non-Color'
    tree = destination.material_slots[0].material.node_tree
    links = tree.nodes["Principled BSDF"].inputs["Normal"].links
    assert links and links[0].from_node.type == 'NORMAL_MAP'
    assert links[0].from_node.inputs["Color"].links[0].from_node.image == normal

    folder = work / "all_textures"
    folder.mkdir()
    export_obj(source, folder / "source.obj")
    export_obj(destination, folder / "destination.obj")
    ovelline = ovelline_transfer.import_ovelline()

    def file_mesh(path, image, normals):
        positions, indices, sizes, uvs, uv_indices = read_obj(path)
        return ovelline.Mesh(positions, indices, uvs, image=image, face_sizes=sizes, uv_indices=uv_indices,
                             textures={"normal": normals})

    expected = ovelline.bake(file_mesh(folder / "source.obj", painting(), source_normals),
                             file_mesh(folder / "destination.obj", painting()[:48, :48], destination_normals),
                             all_textures=True)
    assert sorted(expected.images) == ["basecolor", "normal"], list(expected.images)
    for channel, image in (("basecolor", colour), ("normal", normal)):
        want = expected.images[channel]
        got = blender_pixels(image)[..., :want.shape[2]]
        assert got.shape == want.shape, f"all textures, {channel}: {got.shape} against {want.shape}"
        assert (got == want).all(), f"all textures, {channel}: {int((got != want).any(axis=2).sum())} pixels differ"
    print("PASS  all textures: base colour and normal map, the bake of the exported files")


def run_error_case():
    # A source without an image: the library refuses it, and the operator
    # says why in Blender's report (an exception in a script).
    reset_scene()
    source = make_object("Source", layout_a)
    destination = make_object("Destination", layout_b)
    select([source], destination)
    try:
        bpy.ops.object.ovelline_transfer(size=32)
    except RuntimeError as error:
        assert "Ovelline:" in str(error), str(error)
        print(f"PASS  a source without a texture: reported \"{str(error).strip()}\"")
    else:
        raise AssertionError("a source without a texture baked without an error")
    assert bpy.data.images.get("Destination_basecolor") is None

    # No UV map on the destination: said before the bake.
    reset_scene()
    source = make_object("Source", layout_a)
    paint(source, painting())
    destination = make_object("Destination", layout_b)
    destination.data.uv_layers.remove(destination.data.uv_layers[0])
    select([source], destination)
    try:
        bpy.ops.object.ovelline_transfer(size=32)
    except RuntimeError as error:
        assert "'Destination' has no UV map" in str(error), str(error)
        print("PASS  a destination without a UV map: reported")
    else:
        raise AssertionError("a destination without a UV map baked")


def main():
    ovelline_transfer.register()
    assert "Transfer Texture (Ovelline)" in [
        getattr(bpy.types, "OBJECT_OT_ovelline_transfer").bl_label], "the operator is not registered"
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        for name, settings, arguments, placement in CASES:
            run_case(work, name, settings, arguments, placement)
        run_all_textures_case(work)
    run_error_case()
    ovelline_transfer.unregister()


try:
    main()
except Exception:
    traceback.print_exc()
    sys.exit(1)
