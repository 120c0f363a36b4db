// Worker threads on POSIX systems (Linux and the like).
#ifndef _WIN32
#include "plugin/worker_threads.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// Sizes both arrays in WorkerGroup, so start_workers cuts larger requests down to it.
enum { most_workers = 64 };

// The thread's argument. It lives inside the group, so the pointer stays valid until join_workers
// frees the group.
struct WorkerStart {
    WorkerGroup *group;
    int worker;
};

struct WorkerGroup {
    pthread_t threads[most_workers];
    WorkerStart starts[most_workers];
    int count;
    int finished; // guarded by lock
    pthread_mutex_t lock;
    pthread_cond_t finished_changed;
    WorkerFunction function;
    void *context;
};

static void *run_worker(void *argument) {
    WorkerStart *start = (WorkerStart *)argument;
    WorkerGroup *group = start->group;
    group->function(group->context, start->worker);
    pthread_mutex_lock(&group->lock);
    ++group->finished;
    // Signalled under the lock, so a waiter cannot miss it between testing finished and going to
    // sleep.
    pthread_cond_signal(&group->finished_changed);
    pthread_mutex_unlock(&group->lock);
    return NULL;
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
    group->finished = 0;
    group->function = function;
    group->context = context;
    pthread_mutex_init(&group->lock, NULL);
    pthread_cond_init(&group->finished_changed, NULL);
    for (int i = 0; i < count; ++i) {
        group->starts[i].group = group;
        group->starts[i].worker = i;
        // Stopping at the first failure leaves the running threads in threads[0] to threads[count
        // - 1], the range join_workers walks; the caller learns the number from *started.
        if (pthread_create(&group->threads[i], NULL, run_worker, &group->starts[i]) != 0)
            break;
        ++group->count;
    }
    if (group->count == 0) {
        pthread_cond_destroy(&group->finished_changed);
        pthread_mutex_destroy(&group->lock);
        free(group);
        return NULL;
    }
    *started = group->count;
    return group;
}

bool wait_for_workers(WorkerGroup *group, int milliseconds) {
    if (!group)
        return true;
    struct timespec until;
    // pthread_cond_timedwait takes an absolute time, by default on this clock, so wake-ups do not
    // extend the wait.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    // tv_nsec must stay below one second: 1500 ms from 10.7 s gives 11 s and 1200000000 ns,
    // carried to 12 s and 200000000 ns.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&group->lock);
    // One worker's signal, or a spurious wake-up, does not mean that all have finished, hence the
    // loop.
    while (group->finished < group->count) {
        if (pthread_cond_timedwait(&group->finished_changed, &group->lock, &until) == ETIMEDOUT)
            break;
    }
    const bool all = group->finished >= group->count;
    pthread_mutex_unlock(&group->lock);
    return all;
}

void join_workers(WorkerGroup *group) {
    if (!group)
        return;
    // Needed even after a successful wait: a worker counts itself finished while still holding the
    // lock, which must not be destroyed under it.
    for (int i = 0; i < group->count; ++i)
        pthread_join(group->threads[i], NULL);
    pthread_cond_destroy(&group->finished_changed);
    pthread_mutex_destroy(&group->lock);
    free(group);
}

int online_core_count(void) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, which becomes 1; 96 cores become 64.
    return count < 1 ? 1 : count > most_workers ? most_workers : (int)count;
}
#endif
