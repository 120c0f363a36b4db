"""Small readers and writers for the Python tests, in plain Python and NumPy:
PNG (8-bit, not interlaced) and Targa files, the .obj subset the bundled
example uses, and glTF files of triangles with textures; and the command,
run as a user runs it."""

import json
import os
import struct
import subprocess
import zlib
from pathlib import Path

import numpy as np

SOURCE_DIR = Path(os.environ.get("OVELLINE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


# The command to compare with (set by ctest and scripts/test), made absolute
# before any test moves into a folder of its own.
COMMAND = os.environ.get("OVELLINE_COMMAND")
COMMAND = str(Path(COMMAND).resolve()) if COMMAND else None


def command_path():
    if not COMMAND:
        raise RuntimeError("OVELLINE_COMMAND names the ovelline command to compare with (set by ctest)")
    return COMMAND


def run_command(*arguments, cwd=None):
    """Runs `ovelline ARGUMENTS...`; returns (exit status, standard error)."""
    done = subprocess.run([command_path(), *map(str, arguments)], cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stderr


def read_png(path):
    """An 8-bit PNG (grey, grey+alpha, RGB, RGBA) as uint8 (H, W, C)."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG file"
    position, idat, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour in (0, 2, 4, 6), f"{path}: unsupported PNG"
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.uint8)
    previous = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        if kind == 0:
            row = line
        elif kind == 2:
            row = (line + previous) & 255
        else:
            row = np.zeros(stride, dtype=np.int32)
            for x in range(stride):
                left = row[x - channels] if x >= channels else 0
                up = previous[x]
                if kind == 1:
                    row[x] = (line[x] + left) & 255
                elif kind == 3:
                    row[x] = (line[x] + (left + up) // 2) & 255
                else:
                    corner = previous[x - channels] if x >= channels else 0
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                    row[x] = (line[x] + predictor) & 255
        out[y] = row
        previous = row
    return out.reshape(height, width, channels)


def write_png(path, pixels):
    """Writes uint8 (H, W, C) pixels as a PNG file (no filtering)."""
    pixels = np.ascontiguousarray(pixels, dtype=np.uint8)
    if pixels.ndim == 2:
        pixels = pixels[..., None]
    height, width, channels = pixels.shape
    colour = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    rows = b"".join(b"\0" + pixels[y].tobytes() for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour,
                                                                               0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read_tga(path):
    """An uncompressed true-colour Targa file as uint8 (H, W, 3 or 4) RGB(A), top row first."""
    data = Path(path).read_bytes()
    id_length, _, kind = data[0], data[1], data[2]
    width, height, bits, descriptor = struct.unpack("<HHBB", data[12:18])
    assert kind == 2 and bits in (24, 32), f"{path}: not an uncompressed true-colour Targa file"
    channels = bits // 8
    pixels = np.frombuffer(data, dtype=np.uint8, count=width * height * channels, offset=18 + id_length)
    pixels = pixels.reshape(height, width, channels).copy()
    pixels[..., :3] = pixels[..., 2::-1]  # stored blue, green, red
    if not descriptor & 0x20:  # rows stored bottom up
        pixels = pixels[::-1]
    return np.ascontiguousarray(pixels)


def read_image(path):
    return read_tga(path) if str(path).lower().endswith(".tga") else read_png(path)


def read_obj(path):
    """The example's .obj subset: v, vt, f v/vt (polygons). Returns positions
    (V, 3), a flat index array, face sizes, per-vertex-index uvs (T, 2) and
    the uv index of each corner."""
    positions, uvs, indices, uv_indices, sizes = [], [], [], [], []
    for line in Path(path).read_text().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "v":
            positions.append([float(w) for w in words[1:4]])
        elif words[0] == "vt":
            uvs.append([float(w) for w in words[1:3]])
        elif words[0] == "f":
            sizes.append(len(words) - 1)
            for corner in words[1:]:
                v, t = corner.split("/")[:2]
                indices.append(int(v) - 1)
                uv_indices.append(int(t) - 1)
    return (np.array(positions), np.array(indices), np.array(sizes), np.array(uvs), np.array(uv_indices))


def write_gltf(path, triangles, uvs, materials, images):
    """A .gltf of one mesh of triangles (positions (N, 3, 3), uvs (N, 3, 2)
    with v up) and its own .bin; materials and images as given (images by
    uri)."""
    path = Path(path)
    positions = np.asarray(triangles, dtype=np.float32).reshape(-1, 3)
    texcoords = np.asarray(uvs, dtype=np.float32).reshape(-1, 2).copy()
    texcoords[:, 1] = 1.0 - texcoords[:, 1]  # glTF's v runs down the image
    buffer = positions.tobytes() + texcoords.tobytes()
    bin_path = path.with_suffix(".bin")
    bin_path.write_bytes(buffer)
    gltf = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": path.stem, "mesh": 0}],
        "meshes": [{"name": path.stem, "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1},
                                                         "material": 0}]}],
        "buffers": [{"uri": bin_path.name, "byteLength": len(buffer)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": positions.nbytes},
                        {"buffer": 0, "byteOffset": positions.nbytes, "byteLength": texcoords.nbytes}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
                       "min": positions.min(axis=0).tolist(), "max": positions.max(axis=0).tolist()},
                      {"bufferView": 1, "componentType": 5126, "count": len(texcoords), "type": "VEC2"}],
        "materials": materials,
        "textures": [{"source": i} for i in range(len(images))],
        "images": [{"uri": uri} for uri in images],
    }
    path.write_text(json.dumps(gltf))
