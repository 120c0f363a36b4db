// Worker threads for the plug-in: started, waited for and joined by the
// host's thread. The only place that knows the platform's thread functions
// (Win32 on Windows, POSIX elsewhere), so the rest of the plug-in includes
// no thread header and needs no C++ run time for threads.
#ifndef OVELLINE_WORKER_THREADS_H
#define OVELLINE_WORKER_THREADS_H

// Runs as worker number worker (0 .. count - 1) with the caller's context.
// It must not call a host operation: only the host's thread may.
typedef void (*WorkerFunction)(void *context, int worker);

typedef struct WorkerGroup WorkerGroup; // opaque; its threads and their state

// Starts up to count threads running function. Returns the group (release it
// with join_workers) and sets *started to how many threads run (at least 1);
// null and *started 0 when not even one could be started.
WorkerGroup *start_workers(int count, WorkerFunction function, void *context, int *started);

// Waits up to milliseconds for every worker of the group to return; true
// when they all have.
bool wait_for_workers(WorkerGroup *group, int milliseconds);

// Waits for every worker to return and releases the group. group may be null.
void join_workers(WorkerGroup *group);

// The processors the system has online, at least 1.
int online_core_count(void);

#endif
