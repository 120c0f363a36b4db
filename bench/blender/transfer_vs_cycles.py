# The add-on's operator against Blender's own selected-to-active bake, side
# by side in one Blender run, on a sheet of about 100 000 triangles at
# 2048 x 2048:
#
#   OVELLINE_PYTHONPATH=build/python OVELLINE_SOURCE_DIR=$PWD \
#     blender -b --factory-startup --python bench/blender/transfer_vs_cycles.py -- [QUADS_A_SIDE] [RUNS]
#
# The source's painting is a function of the surface's x and y, so the true
# colour of every destination texel is known: both bakes' PSNR is measured
# against it over the texels whose centres lie inside the destination's
# islands. Cycles bakes the diffuse colour only, 1 sample, margin 16, a cage
# extrusion of 0.01 (the sheet spans 2, its bumps 0.04).

import os
import statistics
import sys
import time
from pathlib import Path

import bpy
import numpy as np

sys.path.insert(0, str(Path(os.environ["OVELLINE_SOURCE_DIR"]) / "blender"))
import ovelline_transfer  # noqa: E402

arguments = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
N = int(arguments[0]) if arguments else 224  # 224 x 224 quads: 100 352 triangles
RUNS = int(arguments[1]) if len(arguments) > 1 else 3
SIZE = 2048
HALF = N // 2


def colour(x, y):
    """The painting's true colour at a point of the sheet (x, y in -1..1), 0..1."""
    return np.stack([0.5 + 0.5 * np.sin(9.0 * x + 2.0 * y),
                     0.5 + 0.5 * np.cos(7.0 * y - 3.0 * x * x),
                     0.5 + 0.5 * np.sin(5.0 * (x + y)) * np.cos(4.0 * x)], axis=-1)


def grid_xy(i, j):
    return 2.0 * i / N - 1.0, 2.0 * j / N - 1.0


# Layout B: each quarter of the sheet an island of its own, turned (one
# mirrored) and moved; inverse maps give each texel its grid coordinates.
ORIGINS = [(17, 17), (1, 17), (17, 1), (1, 1)]
SCALE = 14.0 / 32.0 / HALF  # an island spans 14/32 of the texture


def layout_b(i, j, qi, qj):
    """Texture coordinates of grid vertex (i, j) as a corner of a face of
    quarter (qi, qj) (a vertex on a cut between quarters has one in each)."""
    quarter = qi + 2 * qj
    a, b = i - HALF * qi, j - HALF * qj
    turned = [(a, b), (HALF - b, a), (HALF - a, HALF - b), (b, a)]
    ta = np.choose(quarter, [t[0] for t in turned])
    tb = np.choose(quarter, [t[1] for t in turned])
    ox = np.choose(quarter, [o[0] / 32.0 for o in ORIGINS])
    oy = np.choose(quarter, [o[1] / 32.0 for o in ORIGINS])
    return ox + ta * SCALE, oy + tb * SCALE


def truth_b():
    """The true destination texture (top row first) and the mask of texels
    inside an island."""
    v, u = np.mgrid[0:SIZE, 0:SIZE]
    u = (u + 0.5) / SIZE
    v = 1.0 - (v + 0.5) / SIZE  # rows from the top
    truth = np.zeros((SIZE, SIZE, 3))
    mask = np.zeros((SIZE, SIZE), dtype=bool)
    for quarter, (ox, oy) in enumerate(ORIGINS):
        ta, tb = (u - ox / 32.0) / SCALE, (v - oy / 32.0) / SCALE
        inside = (ta > 0) & (ta < HALF) & (tb > 0) & (tb < HALF)
        a, b = [(ta, tb), (tb, HALF - ta), (HALF - ta, HALF - tb), (tb, ta)][quarter]
        qi, qj = quarter % 2, quarter // 2
        x, y = grid_xy(a + HALF * qi, b + HALF * qj)
        truth[inside] = colour(x, y)[inside]
        mask |= inside
    return truth, mask


def make_sheet(name, layout):
    j, i = np.mgrid[0:N + 1, 0:N + 1]
    i, j = i.ravel(), j.ravel()
    x, y = grid_xy(i, j)
    z = 0.02 * np.sin(13.0 * x) * np.cos(11.0 * y)
    quad_j, quad_i = np.mgrid[0:N, 0:N]
    first = (quad_j * (N + 1) + quad_i).ravel()
    faces = np.stack([first, first + 1, first + N + 2, first + N + 1], axis=1)
    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(len(x))
    mesh.vertices.foreach_set("co", np.stack([x, y, z], axis=1).astype(np.float32).ravel())
    mesh.loops.add(faces.size)
    mesh.loops.foreach_set("vertex_index", faces.ravel().astype(np.int32))
    mesh.polygons.add(len(faces))
    mesh.polygons.foreach_set("loop_start", (np.arange(len(faces)) * 4).astype(np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(len(faces), 4, dtype=np.int32))
    mesh.update(calc_edges=True)
    corner = faces.ravel()
    ci, cj = corner % (N + 1), corner // (N + 1)
    qi = np.repeat((quad_i.ravel() >= HALF).astype(int), 4)
    qj = np.repeat((quad_j.ravel() >= HALF).astype(int), 4)
    u, v = (ci / N, cj / N) if layout == "a" else layout_b(ci, cj, qi, qj)
    uv_layer = mesh.uv_layers.new(name="UVMap")
    uv_layer.data.foreach_set("uv", np.stack([u, v], axis=1).astype(np.float32).ravel())
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    # Triangulated by a modifier: 2 N^2 triangles for both bakes.
    obj.modifiers.new("Triangulate", 'TRIANGULATE')
    return obj


def material_with_image(obj, image):
    material = bpy.data.materials.new(f"{obj.name}_material")
    material.use_nodes = True
    tree = material.node_tree
    node = tree.nodes.new('ShaderNodeTexImage')
    node.image = image
    tree.links.new(node.outputs["Color"], tree.nodes["Principled BSDF"].inputs["Base Color"])
    tree.nodes.active = node
    obj.data.materials.append(material)
    return node


def pixels_of(image):
    flat = np.empty(SIZE * SIZE * 4, dtype=np.float32)
    image.pixels.foreach_get(flat)
    return flat.reshape(SIZE, SIZE, 4)[::-1, :, :3]  # top row first


def psnr(pixels, truth, mask):
    error = (np.rint(pixels * 255) - np.rint(truth * 255))[mask]
    mse = float(np.mean(error ** 2))
    return float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def main():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.images):
        for item in list(collection):
            collection.remove(item)
    ovelline_transfer.register()
    source, destination = make_sheet("Source", "a"), make_sheet("Destination", "b")

    # The painting at the source texels' centres (layout A is the grid).
    v, u = np.mgrid[0:SIZE, 0:SIZE]
    x, y = grid_xy((u + 0.5) / SIZE * N, (v + 0.5) / SIZE * N)  # bottom row first, as Blender holds it
    painting = np.ones((SIZE, SIZE, 4), dtype=np.float32)
    painting[..., :3] = np.rint(colour(x, y) * 255) / 255
    source_image = bpy.data.images.new("painting", SIZE, SIZE)
    # Both images as data: no sRGB conversion between the painting and Cycles' result.
    source_image.colorspace_settings.name = 'Non-Color'
    source_image.pixels.foreach_set(painting.ravel())
    source_image.pack()
    material_with_image(source, source_image)
    truth, mask = truth_b()
    triangles = sum(len(p.vertices) - 2 for p in source.evaluated_get(bpy.context.evaluated_depsgraph_get()).data.polygons)

    # Cycles' target: an Image Texture node, active, in the destination's material.
    target = bpy.data.images.new("cycles_target", SIZE, SIZE)
    target.colorspace_settings.name = 'Non-Color'
    material_with_image(destination, target)
    scene = bpy.context.scene
    scene.render.engine = 'CYCLES'
    scene.cycles.device = 'CPU'
    scene.cycles.samples = 1
    # Debian's Blender has no OpenImageDenoise: with denoising on, Cycles
    # finishes a bake without painting a pixel.
    scene.cycles.use_denoising = False
    scene.render.bake.use_selected_to_active = True
    scene.render.bake.margin = 16
    scene.render.bake.cage_extrusion = 0.01
    scene.render.bake.use_pass_direct = False
    scene.render.bake.use_pass_indirect = False
    scene.render.bake.use_pass_color = True

    def select():
        bpy.ops.object.select_all(action='DESELECT')
        source.select_set(True)
        destination.select_set(True)
        bpy.context.view_layer.objects.active = destination

    ours, best, cycles = [], [], []
    for run in range(RUNS):
        select()
        start = time.perf_counter()
        bpy.ops.object.ovelline_transfer(size=SIZE, best=True)
        best.append(time.perf_counter() - start)
        best_psnr = psnr(pixels_of(bpy.data.images["Destination_basecolor"]), truth, mask)
        select()
        start = time.perf_counter()
        bpy.ops.object.ovelline_transfer(size=SIZE, padding=16)
        ours.append(time.perf_counter() - start)
        ovelline_image = bpy.data.images["Destination_basecolor"]
        # The operator plugged its image in; Cycles bakes into its own target.
        tree = destination.material_slots[0].material.node_tree
        for node in tree.nodes:
            if node.type == 'TEX_IMAGE' and node.image == target:
                tree.nodes.active = node
        select()
        start = time.perf_counter()
        bpy.ops.object.bake(type='DIFFUSE', pass_filter={'COLOR'}, margin=16, use_selected_to_active=True,
                            cage_extrusion=0.01, target='IMAGE_TEXTURES')
        cycles.append(time.perf_counter() - start)
        print(f"run {run + 1}: operator {ours[-1]:.2f} s, with Best {best[-1]:.2f} s, Cycles {cycles[-1]:.2f} s",
              flush=True)

    # Where the operator's time goes: the meshes and images out of Blender,
    # the bake, the new image into Blender.
    ovelline = ovelline_transfer.import_ovelline()
    steps = {"meshes and images out of Blender": [], "ovelline.bake": [], "the new image into Blender": []}
    for run in range(RUNS):
        start = time.perf_counter()
        depsgraph = bpy.context.evaluated_depsgraph_get()
        meshes = [ovelline_transfer.object_mesh(ovelline, o, depsgraph, False) for o in (source, destination)]
        middle = time.perf_counter()
        result = ovelline.bake(meshes[0], meshes[1], size=SIZE, padding=16)
        end = time.perf_counter()
        ovelline_transfer.blender_image("breakdown", result.image, False)
        steps["meshes and images out of Blender"].append(middle - start)
        steps["ovelline.bake"].append(end - middle)
        steps["the new image into Blender"].append(time.perf_counter() - end)

    print(f"{triangles} triangles a mesh, {SIZE} x {SIZE}, {RUNS} runs, {os.cpu_count()} cores")
    print(f"Transfer Texture (Ovelline), padding 16: median {statistics.median(ours):.2f} s, "
          f"PSNR {psnr(pixels_of(ovelline_image), truth, mask):.2f} dB")
    print(f"Transfer Texture (Ovelline), Best (texel centres, bilinear, padding 16): median "
          f"{statistics.median(best):.2f} s, PSNR {best_psnr:.2f} dB")
    print("the operator's steps (medians): " +
          ", ".join(f"{name} {statistics.median(times):.2f} s" for name, times in steps.items()))
    print(f"Cycles selected-to-active, 1 sample, margin 16: median {statistics.median(cycles):.2f} s, "
          f"PSNR {psnr(pixels_of(target), truth, mask):.2f} dB")
    print(f"(PSNR over the {int(mask.sum())} texels inside the islands, against the painting's true colour)")


main()
