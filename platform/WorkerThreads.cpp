/*
 * One atomic counter, which each WorkerThreadMark raises while it lives; RunningWorkerThreads
 * reads it.
 */
#include "platform/WorkerThreads.h"

#include <atomic>

namespace {
std::atomic<int> g_running{0};
}

WorkerThreadMark::WorkerThreadMark() { g_running.fetch_add(1); }

WorkerThreadMark::~WorkerThreadMark() { g_running.fetch_sub(1); }

int RunningWorkerThreads() { return g_running.load(); }
