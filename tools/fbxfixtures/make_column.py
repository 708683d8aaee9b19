# Writes the skinned-column FBX fixture and what was put into it:
#   blender -b --factory-startup --python tools/fbxfixtures/make_column.py -- <output folder>
# The column is 1 x 1 x 3, flat shaded, with rings at z 0 to 3 (14 quads) and one UV set, on a
# bone chain Root-Mid-Tip up +Z; inner rings are weighted 0.5/0.5 between neighbouring bones.
# Frames 1-20 at 30 fps turn Mid 90 degrees about its X axis at frame 10.
import json
import math
import os
import struct
import sys

import bpy
from mathutils import Quaternion

out_dir = sys.argv[sys.argv.index("--") + 1]
os.makedirs(out_dir, exist_ok=True)
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.frame_start = 1
scene.frame_end = 20
scene.render.fps = 30

corners = [(-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)]
verts = [(x, y, float(z)) for z in range(4) for (x, y) in corners]
faces = []
for ring in range(3):
    for k in range(4):
        a = ring * 4 + k
        b = ring * 4 + (k + 1) % 4
        faces.append((a, b, b + 4, a + 4))
faces.append((3, 2, 1, 0))
faces.append((12, 13, 14, 15))

mesh = bpy.data.meshes.new("Column")
mesh.from_pydata(verts, [], faces)
mesh.update()
uv = mesh.uv_layers.new(name="UVMap")
for poly in mesh.polygons:
    poly.use_smooth = False
    for n, loop in enumerate(poly.loop_indices):
        uv.data[loop].uv = (corners[n][0] + 0.5, corners[n][1] + 0.5)
column = bpy.data.objects.new("Column", mesh)
scene.collection.objects.link(column)

armature = bpy.data.armatures.new("Rig")
rig = bpy.data.objects.new("Rig", armature)
scene.collection.objects.link(rig)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.mode_set(mode="EDIT")
chain = []
for i, name in enumerate(["Root", "Mid", "Tip"]):
    bone = armature.edit_bones.new(name)
    bone.head = (0.0, 0.0, float(i))
    bone.tail = (0.0, 0.0, float(i + 1))
    if chain:
        bone.parent = chain[-1]
        bone.use_connect = True
    chain.append(bone)
bpy.ops.object.mode_set(mode="OBJECT")

groups = {name: column.vertex_groups.new(name=name) for name in ["Root", "Mid", "Tip"]}
weights = {0: [("Root", 1.0)], 1: [("Root", 0.5), ("Mid", 0.5)], 2: [("Mid", 0.5), ("Tip", 0.5)], 3: [("Tip", 1.0)]}
for ring, pairs in weights.items():
    for name, weight in pairs:
        groups[name].add([ring * 4 + k for k in range(4)], weight, "REPLACE")
column.parent = rig
modifier = column.modifiers.new("Rig", "ARMATURE")
modifier.object = rig

mid = rig.pose.bones["Mid"]
mid.rotation_mode = "QUATERNION"
mid.rotation_quaternion = Quaternion((1, 0, 0, 0))
mid.keyframe_insert("rotation_quaternion", frame=1)
mid.rotation_quaternion = Quaternion((1, 0, 0), math.radians(90))
mid.keyframe_insert("rotation_quaternion", frame=10)
mid.keyframe_insert("rotation_quaternion", frame=20)

fbx_path = os.path.join(out_dir, "column.fbx")
bpy.ops.export_scene.fbx(filepath=fbx_path, use_selection=False, object_types={"ARMATURE", "MESH"},
                         add_leaf_bones=False, bake_anim=True, bake_anim_simplify_factor=0.0,
                         bake_anim_use_all_actions=False, bake_anim_use_nla_strips=False,
                         bake_anim_force_startend_keying=True)

# The welded vertex count: every polygon fanned around its first corner, a corner keyed by its
# float position, normal and texture coordinate.
def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]

keys = set()
corner_count = 0
for poly in mesh.polygons:
    loops = list(poly.loop_indices)
    for k in range(1, len(loops) - 1):
        for loop in (loops[0], loops[k], loops[k + 1]):
            v = mesh.vertices[mesh.loops[loop].vertex_index].co
            n = poly.normal
            t = uv.data[loop].uv
            keys.add(tuple(f32(c) for c in (v.x, v.y, v.z, n.x, n.y, n.z, t.x, t.y)))
            corner_count += 1

def matrix_rows(m):
    return [[round(m[r][c], 6) for c in range(4)] for r in range(4)]

bones = []
for bone in armature.bones:
    bones.append({"name": bone.name, "parent": bone.parent.name if bone.parent else "",
                  "local": matrix_rows(bone.matrix_local)})
heads = {}
for frame in (1, 10, 20):
    scene.frame_set(frame)
    heads[str(frame)] = {b.name: [round(c, 6) for c in b.head] for b in rig.pose.bones}

expected = {
    "version": 7400,
    "control_points": len(mesh.vertices),
    "polygons": len(mesh.polygons),
    "triangle_corners": corner_count,
    "welded_vertices": len(keys),
    "bounds": [[-0.5, -0.5, 0.0], [0.5, 0.5, 3.0]],
    "bones": bones,
    "heads": heads,
    "frames": [scene.frame_start, scene.frame_end],
    "fps": scene.render.fps,
}
with open(os.path.join(out_dir, "column.expected.json"), "w") as out:
    json.dump(expected, out, indent=1, sort_keys=True)
    out.write("\n")
