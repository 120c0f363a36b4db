# Wavefront .obj (v, vt, f v/vt) to an ASCII PLY with per-corner texture
# coordinates, the form MeshLab 2020.09 reads textured meshes in (its .obj
# reader aborts on every file in Debian's build):
#   python3 obj_to_ply.py MESH.obj MESH.ply TEXTURE.png|-
import sys
src, dst, texture = sys.argv[1:4]
v, vt, faces = [], [], []
for line in open(src):
    p = line.split()
    if not p: continue
    if p[0] == 'v': v.append(p[1:4])
    elif p[0] == 'vt': vt.append(p[1:3])
    elif p[0] == 'f':
        c = [tuple(int(x) - 1 for x in q.split('/')[:2]) for q in p[1:]]
        for i in range(1, len(c) - 1): faces.append((c[0], c[i], c[i + 1]))
with open(dst, 'w') as o:
    o.write("ply\nformat ascii 1.0\n")
    if texture != '-': o.write("comment TextureFile %s\n" % texture)
    o.write("element vertex %d\nproperty float x\nproperty float y\nproperty float z\n" % len(v))
    o.write("element face %d\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\nend_header\n" % len(faces))
    for p in v: o.write(" ".join(p) + "\n")
    for f in faces:
        o.write("3 %d %d %d 6 %s\n" % (f[0][0], f[1][0], f[2][0], " ".join(" ".join(vt[c[1]]) for c in f)))
