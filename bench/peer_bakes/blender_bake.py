# Blender (Cycles) "selected to active" bake of SRC's texture onto DST's UV layout,
# for side-by-side timing with `ovelline bake`; prints the bake's own seconds:
#   blender -b --factory-startup -P blender_bake.py -- SRC.obj DST.obj SIZE OUT.tga MARGIN
import bpy, sys, time
src, dst, size, out, margin = sys.argv[sys.argv.index("--") + 1:][:5]
size, margin = int(size), int(margin)
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=src)
s = bpy.context.selected_objects[0]
bpy.ops.wm.obj_import(filepath=dst)
d = bpy.context.selected_objects[0]
img = bpy.data.images.new("baked", size, size)
mat = bpy.data.materials.new("target")
mat.use_nodes = True
node = mat.node_tree.nodes.new("ShaderNodeTexImage")
node.image = img
mat.node_tree.nodes.active = node
d.data.materials.clear()
d.data.materials.append(mat)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 1
scene.cycles.use_denoising = False  # this build has no denoiser: with it on, the bake comes out black
scene.render.threads_mode = "AUTO"
bpy.ops.object.select_all(action="DESELECT")
s.select_set(True)
d.select_set(True)
bpy.context.view_layer.objects.active = d
t0 = time.time()
bpy.ops.object.bake(type="DIFFUSE", pass_filter={"COLOR"}, use_selected_to_active=True,
                    cage_extrusion=0.01, margin=margin, target="IMAGE_TEXTURES")
t1 = time.time()
img.filepath_raw = out
img.file_format = "PNG" if out.endswith(".png") else "TARGA"
img.save()
print("BAKE_SECONDS %.4f" % (t1 - t0))
