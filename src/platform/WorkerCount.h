#pragma once
// How many workers a parallel operation may use: one per available core,
// at least one, or as many as COFFER_THREADS says (to measure, to keep a
// machine responsive, or to test many workers on a small machine).

namespace platform {

// COFFER_THREADS when it holds a positive number (at most 256), else
// max(1, hardware_concurrency()).
unsigned workerCount();

} // namespace platform
