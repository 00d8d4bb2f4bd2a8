#!/usr/bin/env bash
# Remakes the real-file corpus in this folder: Blender 3.4's files
# (make_corpus.py), then assimp 5.2's binary FBX of Blender's skinned rig and
# its 3DS file of Blender's hierarchy.
set -euo pipefail
cd "$(dirname "$0")"
blender -b --factory-startup --python-exit-code 1 --python make_corpus.py -- "$PWD"
assimp export blender_rig30.fbx assimp_skinned_anim.fbx -ffbx
assimp export blender_hierarchy.dae assimp_hierarchy.3ds
rm blender_rig30.fbx blender_hierarchy.dae
