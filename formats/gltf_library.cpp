// The one compiled copy of tinygltf.
#define TINYGLTF_IMPLEMENTATION
#include "formats/gltf_library.h"
