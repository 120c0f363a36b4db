# Blender's own bake of a textured source onto a destination's UV layout,
# for side-by-side figures in nearest_bench: Cycles, "selected to active",
# the diffuse colour pass alone, every setting at Blender's default but the
# margin (and denoising, see below). Colours travel as they are (images as
# non-colour data).
#
#   blender -b --factory-startup --python blender_bake.py -- \
#       SOURCE.obj DESTINATION.obj SIZE MARGIN OUTPUT.png [SAMPLES [EXTRUSION]]
#
# SAMPLES 0 keeps Blender's default; EXTRUSION is the cage extrusion
# (default 0).
import sys

import bpy

arguments = sys.argv[sys.argv.index("--") + 1:]
source_path, destination_path, size, margin, output = arguments[:5]
size, margin = int(size), int(margin)
samples = int(arguments[5]) if len(arguments) > 5 else 0
extrusion = float(arguments[6]) if len(arguments) > 6 else 0.0

bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.delete()


def imported(path):
    before = set(bpy.data.objects)
    bpy.ops.wm.obj_import(filepath=path)
    (added,) = set(bpy.data.objects) - before
    return added


source = imported(source_path)
destination = imported(destination_path)

for material in source.data.materials:
    for node in material.node_tree.nodes:
        if node.type == "TEX_IMAGE" and node.image:
            node.image.colorspace_settings.name = "Non-Color"

target = bpy.data.images.new("baked", size, size, alpha=False, float_buffer=False)
target.colorspace_settings.name = "Non-Color"
material = bpy.data.materials.new("baked")
material.use_nodes = True
node = material.node_tree.nodes.new("ShaderNodeTexImage")
node.image = target
material.node_tree.nodes.active = node
destination.data.materials.clear()
destination.data.materials.append(material)

scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
# Debian's Blender is built without OpenImageDenoise, and with the default
# denoising on, Cycles finishes a bake without painting a pixel.
scene.cycles.use_denoising = False
if samples:
    scene.cycles.samples = samples
bpy.ops.object.select_all(action="DESELECT")
source.select_set(True)
destination.select_set(True)
bpy.context.view_layer.objects.active = destination
bake_options = dict(type="DIFFUSE", pass_filter={"COLOR"}, use_selected_to_active=True, margin=margin)
if extrusion > 0:
    bake_options["cage_extrusion"] = extrusion
bpy.ops.object.bake(**bake_options)

target.filepath_raw = output
target.file_format = "PNG"
target.save()
