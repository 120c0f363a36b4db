"""Ovelline: carries a painted texture from one UV layout of a mesh to another.

    import ovelline
    result = ovelline.bake("painted.obj", "new_layout.obj")
    result.images["texture"]        # numpy uint8 (H, W, C), top row first

Sources and the destination are model paths ("scene.glb#Body" picks an
object, as on the command line), (model, texture image) pairs, or
ovelline.Mesh objects built from arrays. The bake is the `ovelline bake`
command's: the same pairing, the same options, the same bytes.
"""

import json as _json

from ._ovelline import Mesh, version
from . import _ovelline

__all__ = ["bake", "Mesh", "Result", "Error", "version", "OPTIONS"]
__version__ = version()

# The keyword options of bake() beyond its named parameters, each as the
# command's option of that name (--padding, --unmatched, ...).
OPTIONS = (
    "padding",            # int: gutter passes after border correction (0 to 65535)
    "padding_mode",       # "fill" or "adjacent"
    "unmatched",          # "nearest" (also "closest") or "leave"
    "unmatched_samples",  # int: samples a side per pixel for faces without a partner
    "max_distance",       # float
    "miss_color",         # (R, G, B)
    "pairing",            # "matched" or "sorted"
    "pose",               # "auto", "as-loaded", or a turn such as "x,-z,y"
    "texel_centers",      # bool
    "filter",             # "nearest" or "bilinear"
    "gutter",             # None or "transparent"
    "normal_maps",        # a channel name or a list of them ("texture" for a plain bake)
    "udim",               # bool: one image per UDIM tile
    "save",               # path: the destination model saved with the baked textures
    "json",               # path: the summary as a file
    "report",             # path: a picture of the bake (.png)
    "plugin",             # path: the plug-in module (default: the one installed with the library)
    "whole_buffer",       # bool: the plug-in's single-buffer bake on one thread
    "quiet",              # bool: the plug-in's own messages only when its run fails
    "all_objects",        # bool: every object name both files hold, written to files only
    "images_in_result",   # bool (default True): False, the images go to their files only
)

# The name under which a plain bake's one image is found in Result.images
# (the name --normal-map also gives it).
PLAIN_CHANNEL = "texture"


class Error(Exception):
    """A bake that failed: str(error) is the command's message.

    status is the command's exit status (1 the bake failed or a file could
    not be written, 2 the job or its files cannot be used); messages holds
    every line the command would have printed."""

    def __init__(self, message, status, messages=()):
        super().__init__(message)
        self.status = status
        self.messages = list(messages)


class BakedImage:
    """One baked image: channel, UDIM tile (0 without udim), the file
    written (empty when none) and its pixels, (H, W, C) uint8, top row first."""

    __slots__ = ("channel", "tile", "path", "pixels")

    def __init__(self, channel, tile, path, pixels):
        self.channel, self.tile, self.path, self.pixels = channel, tile, path, pixels

    def __repr__(self):
        h, w, c = self.pixels.shape
        where = f" -> {self.path}" if self.path else ""
        tile = f" tile {self.tile}" if self.tile else ""
        return f"<BakedImage {self.channel!r}{tile}: {w} x {h} x {c}{where}>"


class Result:
    """What a bake made.

    images    dict: channel -> numpy uint8 (H, W, C), top row first; a plain
              bake's one image is "texture"; with udim=True each tile is
              "CHANNEL.TILE" ("texture.1001")
    baked     the same images as BakedImage records, in the bake's order
    summary   dict: the summary the command's --json writes
    warnings  list of str: an ambiguous pose, a mirror image taken, ...
    messages  list of str: every line the command would print"""

    def __init__(self, baked, summary, warnings, messages):
        self.baked = baked
        self.summary = summary
        self.warnings = warnings
        self.messages = messages
        self.images = {}
        for image in baked:
            key = image.channel or PLAIN_CHANNEL
            if image.tile:
                key = f"{key}.{image.tile}"
            self.images[key] = image.pixels

    @property
    def image(self):
        """The one image of a bake that made one."""
        if len(self.images) != 1:
            raise ValueError(f"the bake made {len(self.images)} images: "
                             f"pick one of result.images ({', '.join(self.images)})")
        return next(iter(self.images.values()))

    def __repr__(self):
        return f"<ovelline.Result: {', '.join(self.images) or 'no images'}; {len(self.warnings)} warnings>"


def bake(sources, destination, *, output=None, size=None, best=False, threads=None,
         all_textures=False, progress=None, message=None, **options):
    """Bakes the sources' textures into the destination's UV layout.

    sources      a path, a (model, texture) pair, a Mesh, or a list of them
                 (baked in order, later ones laid over earlier ones)
    destination  the same kinds, one object
    output       the image file to write (.tga, .png), as the command's -o;
                 None: the images come back in memory only
    size         (W, H) or one number: a blank destination texture of that size
    best         texel centres, bilinear filtering and 16 passes of padding
    threads      1 to 64 (default: all cores)
    all_textures every channel the destination's material and the sources' have
    progress     callable(phase, fraction) called as the bake goes on
    message      callable(line) with every line the command would print
    options      see ovelline.OPTIONS

    Returns a Result; raises ovelline.Error with the command's message when
    the bake fails. The GIL is released while it bakes (one bake runs at a
    time in a process; a second one waits)."""
    unknown = [name for name in options if name not in OPTIONS]
    if unknown:
        raise TypeError(f"bake() got an unexpected keyword argument {unknown[0]!r} "
                        f"(options: {', '.join(OPTIONS)})")
    status, error, images, summary, warnings, messages = _ovelline.bake(
        sources, destination, output, size, bool(best), threads, bool(all_textures), options,
        progress, message)
    if status != 0:
        raise Error(error, status, messages)
    summary_text = summary.decode("utf-8")
    return Result([BakedImage(*image) for image in images],
                  _json.loads(summary_text) if summary_text.strip() else {}, list(warnings),
                  list(messages))
