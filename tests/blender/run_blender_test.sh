#!/usr/bin/env bash
# run_blender_test.sh BUILD SOURCE COMMAND: the add-on's test in a headless
# Blender (exit status 77: skipped, when Blender is not installed).
set -uo pipefail
build=$1
source=$2
command=$3
blender=${BLENDER:-$(command -v blender || true)}
if [ -z "$blender" ]; then
  echo "SKIP  the Blender add-on's test: blender is not installed (scripts/install-deps blender)"
  exit 77
fi
export OVELLINE_PYTHONPATH=$build/python OVELLINE_COMMAND=$command OVELLINE_SOURCE_DIR=$source
# Blender's own settings and add-ons stay out of it.
export BLENDER_USER_CONFIG=$(mktemp -d) BLENDER_USER_SCRIPTS=$(mktemp -d)
trap 'rm -rf "$BLENDER_USER_CONFIG" "$BLENDER_USER_SCRIPTS"' EXIT
"$blender" -b --factory-startup --python-exit-code 1 \
  --python "$source/tests/blender/transfer_texture_test.py" 2>&1 | grep -v '^Read prefs\|^Blender quit\|^$'
exit "${PIPESTATUS[0]}"
