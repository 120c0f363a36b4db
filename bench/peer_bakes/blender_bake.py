# Bakes a source model's texture onto a destination model's layout with
# Blender's Cycles ("selected to active", the diffuse colour pass only, no
# lighting), for side-by-side comparisons of quality and time with ovelline
# (quality_bench, nearest_bench, and by hand). With --texture the source's
# own materials are replaced by one diffuse material reading that image;
# without it the materials the importer makes are kept.
#
#   blender -b --factory-startup --python bench/peer_bakes/blender_bake.py -- \
#       SOURCE.obj DESTINATION.obj SIZE MARGIN OUTPUT.png [--texture IMAGE] \
#       [--samples N] [--interpolation Linear] [--margin-type ADJACENT_FACES|EXTEND] [--extrusion D]
#
# Unless given, samples and cage extrusion are Blender's defaults. Denoising
# is off: Debian's Blender is built without OpenImageDenoise, and with it on
# Cycles finishes a bake without painting a pixel.
#
# SIZE is W or WxH. Colours pass through unchanged (both images are treated
# as non-colour data, so no sRGB conversion touches them). Prints one line
# "blender_bake: bake S s, whole script S s" with the time of the bake call
# alone and of the script from its start (loading included); time the
# blender process from outside for the whole-process figure.
import argparse
import sys
import time

import bpy

script_start = time.perf_counter()


def parse_arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    parser = argparse.ArgumentParser(prog="blender_bake.py")
    parser.add_argument("source")
    parser.add_argument("destination")
    parser.add_argument("size", help="W or WxH")
    parser.add_argument("margin", type=int)
    parser.add_argument("output")
    parser.add_argument("--texture", help="the source's texture, in place of its materials")
    parser.add_argument("--samples", type=int,
                        help="Cycles samples per pixel (the bake's anti-aliasing); default Blender's")
    parser.add_argument("--interpolation", default="Linear",
                        choices=["Closest", "Linear", "Cubic", "Smart"],
                        help="how the source texture is read")
    parser.add_argument("--margin-type", default="ADJACENT_FACES", choices=["ADJACENT_FACES", "EXTEND"],
                        help="how the margin is filled (Blender's default: from the adjacent faces)")
    parser.add_argument("--extrusion", type=float, default=0.0,
                        help="cage extrusion, in the models' units; default Blender's (0)")
    arguments = parser.parse_args(argv)
    width, _, height = arguments.size.partition("x")
    arguments.width = int(width)
    arguments.height = int(height or width)
    return arguments


def import_obj(path):
    before = set(bpy.data.objects)
    if hasattr(bpy.ops.wm, "obj_import"):
        bpy.ops.wm.obj_import(filepath=path)
    else:
        bpy.ops.import_scene.obj(filepath=path)
    meshes = [o for o in bpy.data.objects if o not in before and o.type == "MESH"]
    if not meshes:
        sys.exit(f"blender_bake: {path}: no mesh was imported")
    if len(meshes) > 1:
        bpy.ops.object.select_all(action="DESELECT")
        for o in meshes:
            o.select_set(True)
        bpy.context.view_layer.objects.active = meshes[0]
        bpy.ops.object.join()
    return meshes[0]


def give_single_material(obj, material):
    obj.data.materials.clear()
    obj.data.materials.append(material)
    for polygon in obj.data.polygons:
        polygon.material_index = 0


def source_material(texture_path, interpolation):
    material = bpy.data.materials.new("blender_bake_source")
    material.use_nodes = True
    nodes, links = material.node_tree.nodes, material.node_tree.links
    nodes.clear()
    image = bpy.data.images.load(texture_path)
    image.colorspace_settings.name = "Non-Color"
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    texture.interpolation = interpolation
    diffuse = nodes.new("ShaderNodeBsdfDiffuse")
    output = nodes.new("ShaderNodeOutputMaterial")
    links.new(texture.outputs["Color"], diffuse.inputs["Color"])
    links.new(diffuse.outputs["BSDF"], output.inputs["Surface"])
    return material


def keep_colours(obj):
    """Reads the imported materials' images as they are (no sRGB decoding)."""
    for material in obj.data.materials:
        if material and material.node_tree:
            for node in material.node_tree.nodes:
                if node.type == "TEX_IMAGE" and node.image:
                    node.image.colorspace_settings.name = "Non-Color"


def destination_material(image):
    material = bpy.data.materials.new("blender_bake_destination")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    target = nodes.new("ShaderNodeTexImage")
    target.image = image
    # The bake writes into the active image node of the active object.
    nodes.active = target
    target.select = True
    return material


def main():
    arguments = parse_arguments()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    if arguments.samples:
        scene.cycles.samples = arguments.samples
    scene.cycles.use_denoising = False
    scene.render.threads_mode = "AUTO"

    source = import_obj(arguments.source)
    destination = import_obj(arguments.destination)
    if arguments.texture:
        give_single_material(source, source_material(arguments.texture, arguments.interpolation))
    else:
        keep_colours(source)

    target = bpy.data.images.new("blender_bake_target", arguments.width, arguments.height, alpha=False)
    target.colorspace_settings.name = "Non-Color"
    target.generated_color = (1.0, 1.0, 1.0, 1.0)
    give_single_material(destination, destination_material(target))

    bpy.ops.object.select_all(action="DESELECT")
    source.select_set(True)
    destination.select_set(True)
    bpy.context.view_layer.objects.active = destination

    bake = scene.render.bake
    bake.use_selected_to_active = True
    bake.cage_extrusion = arguments.extrusion
    bake.max_ray_distance = 0.0
    bake.margin = arguments.margin
    bake.margin_type = arguments.margin_type
    bake.use_clear = True
    bake.target = "IMAGE_TEXTURES"
    bake.use_pass_direct = False
    bake.use_pass_indirect = False
    bake.use_pass_color = True

    bake_start = time.perf_counter()
    result = bpy.ops.object.bake(type="DIFFUSE", pass_filter={"COLOR"}, margin=arguments.margin,
                                 use_selected_to_active=True, cage_extrusion=arguments.extrusion,
                                 use_clear=True)
    bake_seconds = time.perf_counter() - bake_start
    if "FINISHED" not in result:
        sys.exit("blender_bake: the bake failed")

    output = arguments.output
    extension = output.rsplit(".", 1)[-1].lower()
    scene.render.image_settings.file_format = {"tga": "TARGA_RAW", "bmp": "BMP"}.get(extension, "PNG")
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.color_depth = "8"
    target.filepath_raw = output
    target.file_format = scene.render.image_settings.file_format
    target.save()
    print(f"blender_bake: bake {bake_seconds:.3f} s, whole script {time.perf_counter() - script_start:.3f} s")


main()
