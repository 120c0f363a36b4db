// OVELLINE_COVERAGE: where the banded bake also writes its coverage bake.
#include "bake/banded_bake.h"

#include <stdlib.h>

const char *requested_coverage_file(void) {
    const char *value = getenv("OVELLINE_COVERAGE");
    return value && *value ? value : NULL;
}
