// tinygltf as this library builds it: images are decoded by our own loader
// (image_file.cpp holds the one stb_image), external images are left for the
// caller to load, and nothing is written.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
