# The Blender add-on: Object > Transfer Texture (Ovelline) bakes the selected
# objects' textures into the active object's UV layout through the ovelline
# Python module, with the meshes and images handed over in memory.
#
# The meshes are the evaluated ones (modifiers applied) in world space, with
# the per-corner coordinates of each object's active UV map; an object's image
# is that of the first Image Texture node feeding its material's Base Color.
# The baked image becomes a new packed image, "<destination>_<channel>",
# plugged into the destination's material.

bl_info = {
    "name": "Ovelline Texture Transfer",
    "description": "Carries the selected objects' textures onto the active object's UV layout, "
                   "pairing the meshes' faces exactly",
    "author": "Ovelline developers",
    "version": (0, 1, 0),
    "blender": (3, 0, 0),
    "location": "3D Viewport > Object > Transfer Texture (Ovelline)",
    "category": "Object",
}

import os
import sys
import threading

import bpy
import numpy as np

# The material inputs whose textures go along with all textures, by the
# library's channel names; Base Color is the mesh's own image.
CHANNEL_INPUTS = (
    ("normal", "Normal"),
    ("emissive", "Emission"),
    ("roughness", "Roughness"),
    ("metallic", "Metallic"),
)
NON_COLOR_CHANNELS = {"normal", "roughness", "metallic"}


def import_ovelline():
    """The ovelline module; OVELLINE_PYTHONPATH names a folder to look in
    first (a build folder's python/)."""
    extra = os.environ.get("OVELLINE_PYTHONPATH")
    if extra and extra not in sys.path:
        sys.path.insert(0, extra)
    import ovelline
    return ovelline


def principled_node(material):
    if material is None or not material.use_nodes or material.node_tree is None:
        return None
    for node in material.node_tree.nodes:
        if node.type == 'BSDF_PRINCIPLED':
            return node
    return None


def upstream_image(socket):
    """The image of the first Image Texture node feeding socket, searched
    link by link upstream (through Normal Map, Mix and other nodes)."""
    seen = set()
    queue = [socket]
    while queue:
        current = queue.pop(0)
        for link in current.links:
            node = link.from_node
            if node.name in seen:
                continue
            seen.add(node.name)
            if node.type == 'TEX_IMAGE' and node.image is not None:
                return node.image
            queue.extend(s for s in node.inputs if s.is_linked)
    return None


def first_material(obj):
    for slot in obj.material_slots:
        if slot.material is not None:
            return slot.material
    return None


def image_pixels(image):
    """A Blender image's pixels as uint8 (H, W, C), top row first. Blender
    holds them as floats, bottom row first; an 8-bit image's floats are its
    bytes / 255, so rounding gives the bytes back."""
    width, height = image.size
    channels = image.channels
    if width == 0 or height == 0:
        raise ValueError(f"the image '{image.name}' has no pixels (is its file missing?)")
    flat = np.empty(width * height * channels, dtype=np.float32)
    image.pixels.foreach_get(flat)
    pixels = np.clip(np.rint(flat * 255.0), 0, 255).astype(np.uint8)
    return np.ascontiguousarray(pixels.reshape(height, width, channels)[::-1])


def object_mesh(ovelline, obj, depsgraph, with_textures):
    """The evaluated mesh of obj in world space as an ovelline.Mesh, with the
    image of its material's Base Color (and its other channels' images)."""
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    try:
        if len(mesh.polygons) == 0:
            raise ValueError(f"'{obj.name}' has no faces")
        uv_layer = mesh.uv_layers.active
        if uv_layer is None:
            raise ValueError(f"'{obj.name}' has no UV map")
        vertex_count = len(mesh.vertices)
        positions = np.empty(vertex_count * 3, dtype=np.float64)
        mesh.vertices.foreach_get("co", positions)
        positions = positions.reshape(-1, 3)
        matrix = np.array(evaluated.matrix_world, dtype=np.float64)
        positions = positions @ matrix[:3, :3].T + matrix[:3, 3]

        face_count = len(mesh.polygons)
        starts = np.empty(face_count, dtype=np.int64)
        sizes = np.empty(face_count, dtype=np.int64)
        mesh.polygons.foreach_get("loop_start", starts)
        mesh.polygons.foreach_get("loop_total", sizes)
        loop_vertices = np.empty(len(mesh.loops), dtype=np.int64)
        mesh.loops.foreach_get("vertex_index", loop_vertices)
        loop_uvs = np.empty(len(mesh.loops) * 2, dtype=np.float64)
        uv_layer.data.foreach_get("uv", loop_uvs)
        loop_uvs = loop_uvs.reshape(-1, 2)

        # Each face's loops in order, face after face; a mirroring transform
        # turns the faces inside out, so their corners are reversed, from the
        # same first corner (as Blender's .obj export does): a polygon split
        # from its first corner keeps its diagonals.
        offsets = np.repeat(np.cumsum(sizes) - sizes, sizes)
        within = np.arange(int(sizes.sum())) - offsets
        if np.linalg.det(matrix[:3, :3]) < 0:
            repeated = np.repeat(sizes, sizes)
            within = (repeated - within) % repeated
        order = np.repeat(starts, sizes) + within

        material = first_material(obj)
        image = None
        textures = {}
        bsdf = principled_node(material)
        if bsdf is not None:
            found = upstream_image(bsdf.inputs["Base Color"])
            if found is not None:
                image = image_pixels(found)
            if with_textures:
                for channel, input_name in CHANNEL_INPUTS:
                    if input_name in bsdf.inputs:
                        found = upstream_image(bsdf.inputs[input_name])
                        if found is not None:
                            textures[channel] = image_pixels(found)
        return ovelline.Mesh(positions, loop_vertices[order], loop_uvs[order], image=image,
                             name=obj.name, face_sizes=sizes, textures=textures or None)
    finally:
        evaluated.to_mesh_clear()


def blender_image(name, pixels, non_color):
    """A new packed Blender image from uint8 (H, W, C) pixels, top row first."""
    height, width, channels = pixels.shape
    rgba = np.empty((height, width, 4), dtype=np.float32)
    if channels <= 2:
        rgba[..., :3] = pixels[..., :1]
    else:
        rgba[..., :3] = pixels[..., :3]
    rgba[..., 3] = pixels[..., channels - 1] if channels in (2, 4) else 255
    old = bpy.data.images.get(name)
    if old is not None:
        bpy.data.images.remove(old)
    image = bpy.data.images.new(name, width=width, height=height, alpha=channels in (2, 4))
    if non_color:
        image.colorspace_settings.name = 'Non-Color'
    image.pixels.foreach_set((rgba[::-1] / 255.0).ravel())
    image.update()
    image.pack()
    return image


def plug_image(obj, channel, image):
    """Puts image into obj's material as the channel's texture (a new Image
    Texture node linked to the Principled BSDF's input)."""
    material = first_material(obj)
    if material is None:
        material = bpy.data.materials.new(f"{obj.name}_material")
        obj.data.materials.append(material)
    material.use_nodes = True
    tree = material.node_tree
    bsdf = principled_node(material)
    if bsdf is None:
        bsdf = tree.nodes.new('ShaderNodeBsdfPrincipled')
    # A second run takes the node of the first one.
    label = f"Ovelline {channel}"
    node = tree.nodes.get(label)
    if node is None or node.type != 'TEX_IMAGE':
        node = tree.nodes.new('ShaderNodeTexImage')
        node.name = node.label = label
        node.location = (bsdf.location.x - 400, bsdf.location.y - 300 * len(
            [n for n in tree.nodes if n.name.startswith("Ovelline ")]))
    node.image = image
    if channel == "basecolor":
        tree.links.new(node.outputs["Color"], bsdf.inputs["Base Color"])
        tree.nodes.active = node
    elif channel == "normal":
        normal_map = tree.nodes.get("Ovelline normal map")
        if normal_map is None:
            normal_map = tree.nodes.new('ShaderNodeNormalMap')
            normal_map.name = normal_map.label = "Ovelline normal map"
            normal_map.location = (node.location.x + 200, node.location.y)
        tree.links.new(node.outputs["Color"], normal_map.inputs["Color"])
        tree.links.new(normal_map.outputs["Normal"], bsdf.inputs["Normal"])
    else:
        names = dict(CHANNEL_INPUTS)
        if channel in names and names[channel] in bsdf.inputs:
            tree.links.new(node.outputs["Color"], bsdf.inputs[names[channel]])


class OBJECT_OT_ovelline_transfer(bpy.types.Operator):
    """Bake the selected objects' textures into the active object's UV layout (Ovelline)"""
    bl_idname = "object.ovelline_transfer"
    bl_label = "Transfer Texture (Ovelline)"
    bl_options = {'REGISTER', 'UNDO'}

    size: bpy.props.IntProperty(
        name="Size", default=0, min=0, max=16384,
        description="Width and height of the new image; 0: the size of the active object's "
                    "image (512 when it has none)")
    best: bpy.props.BoolProperty(
        name="Best", default=False,
        description="Texel centres, bilinear filtering where magnified and 16 pixels of padding")
    all_textures: bpy.props.BoolProperty(
        name="All Textures", default=False,
        description="Also bake the normal, emission, roughness and metallic textures")
    unmatched: bpy.props.EnumProperty(
        name="Unmatched Faces",
        items=(('nearest', "Closest Surface", "Paint them from the closest point of a source's surface"),
               ('leave', "Leave", "Leave them as the exact bake left them")),
        default='nearest',
        description="Faces of the active object without an exact partner in a selected object")
    padding: bpy.props.IntProperty(
        name="Padding", default=-1, min=-1, max=65535,
        description="Pixels of gutter filled around the islands; -1: the bake's default "
                    "(16 with Best, none without)")

    @classmethod
    def poll(cls, context):
        active = context.active_object
        return (active is not None and active.type == 'MESH' and
                any(o is not active and o.type == 'MESH' for o in context.selected_objects))

    def draw(self, context):
        layout = self.layout
        for name in ("size", "best", "all_textures", "unmatched", "padding"):
            layout.prop(self, name)

    def execute(self, context):
        try:
            ovelline = import_ovelline()
        except ImportError as error:
            self.report({'ERROR'}, f"the ovelline Python module cannot be imported: {error}")
            return {'CANCELLED'}
        destination = context.active_object
        sources = [o for o in context.selected_objects if o is not destination and o.type == 'MESH']
        if destination is None or destination.type != 'MESH' or not sources:
            self.report({'ERROR'}, "select the source objects and, last, the destination (active) object")
            return {'CANCELLED'}
        depsgraph = context.evaluated_depsgraph_get()
        try:
            source_meshes = [object_mesh(ovelline, o, depsgraph, self.all_textures) for o in sources]
            destination_mesh = object_mesh(ovelline, destination, depsgraph, self.all_textures)
        except (ValueError, TypeError) as error:
            self.report({'ERROR'}, str(error))
            return {'CANCELLED'}

        options = {"unmatched": self.unmatched}
        if self.padding >= 0:
            options["padding"] = self.padding
        window_manager = context.window_manager
        main_thread = threading.main_thread()

        def progress(phase, fraction):
            if threading.current_thread() is main_thread:
                window_manager.progress_update(int(fraction * 100))

        window_manager.progress_begin(0, 100)
        try:
            result = ovelline.bake(source_meshes, destination_mesh,
                                   size=self.size if self.size > 0 else None, best=self.best,
                                   all_textures=self.all_textures, progress=progress, **options)
        except ovelline.Error as error:
            self.report({'ERROR'}, f"Ovelline: {error}")
            return {'CANCELLED'}
        finally:
            window_manager.progress_end()

        for warning in result.warnings:
            text = warning[len("warning: "):] if warning.startswith("warning: ") else warning
            self.report({'WARNING'}, f"Ovelline: {text}")
        made = []
        for key, pixels in result.images.items():
            channel = "basecolor" if key in ("texture", "") else key
            image = blender_image(f"{destination.name}_{channel}", pixels, channel in NON_COLOR_CHANNELS)
            plug_image(destination, channel, image)
            made.append(image.name)
        self.report({'INFO'}, f"Ovelline baked {', '.join(made)}")
        return {'FINISHED'}


def menu_entry(self, context):
    self.layout.operator(OBJECT_OT_ovelline_transfer.bl_idname)


def register():
    bpy.utils.register_class(OBJECT_OT_ovelline_transfer)
    bpy.types.VIEW3D_MT_object.append(menu_entry)


def unregister():
    bpy.types.VIEW3D_MT_object.remove(menu_entry)
    bpy.utils.unregister_class(OBJECT_OT_ovelline_transfer)
