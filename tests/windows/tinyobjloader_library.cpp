// tinyobjloader for the Windows test host. On Linux the formats library links
// Debian's shared libtinyobjloader; for the cross build the same packaged
// header is compiled here, once, with its implementation switched on.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
