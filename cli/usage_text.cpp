/*
 * Holds the help texts as constant strings, ready before any code runs and never freed. The header
 * has to be included here: a const object at namespace scope is private to its file unless an
 * extern declaration comes first, and other files could not link to these. Neighbouring literals
 * join into one string with nothing between them, so each printed line carries its own line break.
 */
#include "cli/usage_text.h"

namespace cli {

// Covers the program as a whole and leaves the options of bake to the text below, so a new command
// needs both a synopsis line and an entry under Commands here.
const char *const main_usage =
    "Usage: ovelline bake [options] SOURCE... DESTINATION\n"
    "       ovelline about [--plugin PATH]\n"
    "       ovelline --help | --version\n"
    "\n"
    "Carries the texture of one or more source objects onto the UV layout of a\n"
    "destination object of the same mesh, writing a Targa file.\n"
    "\n"
    "Commands:\n"
    "  bake    bake the sources' textures into the destination's layout\n"
    "  about   show the plug-in's About text\n"
    "\n"
    "Run 'ovelline bake --help' for the options of bake.\n";

// Descriptions start after 22 characters, and continuation lines are indented by as many spaces to
// stay aligned. The text is fixed and takes nothing from the option parser, so defaults quoted
// here, such as 512x512 or the padding of 16 under --best, and the exit statuses must be edited by
// hand when the behaviour changes.
const char *const bake_usage =
    "Usage: ovelline bake [options] SOURCE... DESTINATION\n"
    "\n"
    "Each object is MODEL or MODEL#NAME (NAME picks an object in a file that\n"
    "holds several). Models: .ac, .obj (with .mtl), .gltf, .glb. The last object\n"
    "is the destination; the others are baked onto it in the order given.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the Targa file to write (required)\n"
    "  --size WxH          give the destination a blank W x H texture, so the\n"
    "                      output has that size (default: the destination's own\n"
    "                      texture, or 512x512 when it has none)\n"
    "  --texture IMAGE     right after an object: use IMAGE as its texture\n"
    "                      (PNG, JPEG, TGA or BMP)\n"
    "  --save MODEL        also write the destination with the baked texture\n"
    "                      applied (.ac, or .obj with its .mtl)\n"
    "  --texel-centers     sample each source texel over its own area (moves\n"
    "                      every source's texture offset by half a texel, and\n"
    "                      the destination's samples onto their centres)\n"
    "  --padding PX        after the bake, take the white out of the pixels on\n"
    "                      island borders and fill PX pixels of the gutters\n"
    "                      around the islands (bakes a second time: twice the\n"
    "                      bake time)\n"
    "  --best              --texel-centers --padding 16 (unless --padding is\n"
    "                      given): for textures that will be filtered or\n"
    "                      mip-mapped\n"
    "  --plugin PATH       the plug-in library to load (default: Ovelline.p\n"
    "                      beside the ovelline executable)\n"
    "  -q, --quiet         show no progress (messages of a failed bake still show)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 the texture was written and applied; 1 the bake stopped\n"
    "with a message or the file could not be written; 2 usage errors and input\n"
    "files that cannot be read.\n";

} // namespace cli
