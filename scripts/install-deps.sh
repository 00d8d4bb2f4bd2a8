#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: packages already present are left alone. Run as root on Debian 12.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config git python3
  # LLVM's linker: links the large test programs several times faster than the default one
  lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # reflection (Boost.Describe is header-only)
  libboost1.81-dev
  # compression, archives (zip tools make and check test fixtures)
  zlib1g-dev zip unzip libxxhash-dev
  # OpenGL on Mesa's llvmpipe, headless through EGL, windows through SDL2 / Xvfb
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev xvfb xauth
  # the borderless window's desktop layer (X11) and its click-capture test (XTest)
  libx11-dev libxtst-dev
  # the system's file dialogs (the host dialog provider runs zenity), and the
  # X tools that drive and photograph a window under Xvfb
  zenity xdotool imagemagick
  # fonts (FreeType; the UI's built-in Roboto files; DejaVu for the splash art script) and HTTP
  libfreetype-dev libpng-dev fonts-roboto-unhinted fonts-dejavu-core libcurl4-openssl-dev openssl ca-certificates
  # SHA-256 of downloaded updaters
  libssl-dev
  # libFuzzer targets (scripts/fuzz-reader.sh)
  clang libclang-rt-14-dev
  # the layout check of changed lines (scripts/check_format.sh)
  clang-format-14
  # Khronos' reference GLSL validator: the shading-language tests check the generated GLSL with it
  glslang-tools
  # image formats (stb_image and stb_image_write, header-only)
  libstb-dev
  # the UI icon set's drawing script (kui/gen_icons.py; its output is committed)
  python3-pil
  # OpenEXR core library (EXR images) and the deflate library it builds on
  libopenexr-dev libdeflate-dev
  # MIDI input
  libportmidi-dev
  # export tests read the written images back with independent tools
  python3-pil openexr openimageio-tools
  # VDB volumes: blosc-compressed node values; the VDB tests read and write files with OpenVDB's own tools
  libblosc-dev python3-openvdb libopenvdb-tools
  # OBJ and glTF tests check our output against an independent importer
  assimp-utils
  # the FBX SDK: XLIFF translations, container templates and Collada (libxml2)
  libxml2-dev
  # the FBX SDK's zip reader
  libminizip-dev
  # compressed cache files: written through "compress" (read through gzip's "zcat")
  ncompress gzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The glTF tests check our output with the Khronos glTF validator, from the
# npm registry. npm comes from Debian unless a Node.js of its own (which
# carries npm and conflicts with Debian's) is installed already. Without npm
# or a way to the registry the glTF test says so and skips that check.
if ! command -v npm >/dev/null 2>&1; then
  { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends npm; } ||
    echo "install-deps: npm could not be installed"
fi
if command -v npm >/dev/null 2>&1 && ! npm ls -g gltf-validator >/dev/null 2>&1; then
  $SUDO npm install -g --no-fund --no-audit gltf-validator ||
    echo "install-deps: the glTF validator could not be installed from the npm registry"
fi
