#!/bin/sh
# MeshLab 2020.09's texture transfer from SRC.ply's texture to DST.ply's UV
# layout on one core, for side-by-side timing with `ovelline bake`:
#   meshlab_transfer.sh SRC.ply DST.ply SIZE OUT.png   (OUT: a name; MeshLab
#   writes it beside DST.ply)
# (make the .ply files with obj_to_ply.py; needs xvfb-run).
set -eu
script=$(mktemp --suffix=.mlx)
trap 'rm -f "$script"' EXIT
cat > "$script" <<XML
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Transfer: Vertex Attributes to Texture (1 or 2 meshes)">
  <Param type="RichMesh" value="0" name="sourceMesh"/>
  <Param type="RichMesh" value="1" name="targetMesh"/>
  <Param type="RichEnum" value="3" enum_val0="Vertex Color" enum_val1="Vertex Normal" enum_val2="Vertex Quality" enum_val3="Texture Color" enum_cardinality="4" name="AttributeEnum"/>
  <Param type="RichAbsPerc" value="0.02" min="0" max="4" name="upperBound"/>
  <Param type="RichString" value="$4" name="textName"/>
  <Param type="RichInt" value="$3" name="textW"/>
  <Param type="RichInt" value="$3" name="textH"/>
  <Param type="RichBool" value="false" name="overwrite"/>
  <Param type="RichBool" value="false" name="assign"/>
  <Param type="RichBool" value="false" name="pullpush"/>
 </filter>
</FilterScript>
XML
xvfb-run -a meshlabserver -i "$1" -i "$2" -s "$script"
