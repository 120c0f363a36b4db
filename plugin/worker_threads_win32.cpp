// Worker threads on Windows, from KERNEL32 alone.
#ifdef _WIN32
#include "plugin/worker_threads.h"

#include <stdlib.h>
#include <windows.h>

// WaitForMultipleObjects waits for at most this many handles.
enum { most_workers = MAXIMUM_WAIT_OBJECTS };

struct WorkerStart {
    WorkerGroup *group;
    int worker;
};

// No lock or finished counter is needed here: a thread's handle becomes signalled when the thread
// ends and stays so, which both waits rely on.
struct WorkerGroup {
    HANDLE threads[most_workers];
    WorkerStart starts[most_workers];
    int count;
    WorkerFunction function;
    void *context;
};

static DWORD WINAPI run_worker(LPVOID argument) {
    WorkerStart *start = (WorkerStart *)argument;
    start->group->function(start->group->context, start->worker);
    return 0;
}

WorkerGroup *start_workers(int count, WorkerFunction function, void *context, int *started) {
    *started = 0;
    if (count < 1)
        return NULL;
    if (count > most_workers)
        count = most_workers;
    WorkerGroup *group = (WorkerGroup *)malloc(sizeof(WorkerGroup));
    if (!group)
        return NULL;
    group->count = 0;
    group->function = function;
    group->context = context;
    for (int i = 0; i < count; ++i) {
        group->starts[i].group = group;
        group->starts[i].worker = i;
        // The thread may run at once, so its start entry and the group's function and context are
        // filled in beforehand.
        HANDLE thread = CreateThread(NULL, 0, run_worker, &group->starts[i], 0, NULL);
        if (!thread)
            break;
        // Stored only on success, so the first count entries are valid handles, as
        // WaitForMultipleObjects requires.
        group->threads[group->count++] = thread;
    }
    if (group->count == 0) {
        free(group);
        return NULL;
    }
    *started = group->count;
    return group;
}

bool wait_for_workers(WorkerGroup *group, int milliseconds) {
    if (!group)
        return true;
    // TRUE asks for all threads, not just one. Zero milliseconds only polls, and the group stays
    // usable after a timeout.
    return WaitForMultipleObjects((DWORD)group->count, group->threads, TRUE, (DWORD)milliseconds) != WAIT_TIMEOUT;
}

void join_workers(WorkerGroup *group) {
    if (!group)
        return;
    // Closing a handle does not stop its thread, so all must have ended before the group they read
    // from is freed.
    WaitForMultipleObjects((DWORD)group->count, group->threads, TRUE, INFINITE);
    for (int i = 0; i < group->count; ++i)
        CloseHandle(group->threads[i]);
    free(group);
}

int online_core_count(void) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int count = (int)info.dwNumberOfProcessors;
    // Keeps the result between 1 and most_workers, a count start_workers accepts without cutting
    // it.
    return count < 1 ? 1 : count > most_workers ? most_workers : count;
}
#endif
