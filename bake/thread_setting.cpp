// OVELLINE_THREADS: whether the bake runs in bands, and on how many threads.
#include "bake/banded_bake.h"
#include "plugin/worker_threads.h"

#include <stdlib.h>
#include <string.h>

int requested_bake_threads(void) {
    const char *value = getenv("OVELLINE_THREADS");
    if (!value || !*value)
        return -1;
    if (strcmp(value, "all") == 0)
        return online_core_count();
    char *end = NULL;
    const long count = strtol(value, &end, 10);
    // Anything but a plain count keeps the specified bake.
    if (*end || count < 0)
        return -1;
    if (count == 0)
        return online_core_count();
    return count > 64 ? 64 : (int)count;
}
