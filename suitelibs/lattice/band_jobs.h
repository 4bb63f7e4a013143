#pragma once
// The parallel passes of lattice: a pass is cut into bands (rows or columns of a grid), and one job
// per band runs on the parallel-threads handler. Each band writes memory of its own, so a pass
// gives the same result on any number of threads.

#include <functional>

// The number of bands for a pass over `items` rows or columns: the threads the handler can have,
// at most `items`; 1 when NC multithreading is off.
int CALBandCount(int items);

// Runs body(band) for every band 0 .. bands - 1: on the handler's threads when there is more than
// one band and threads are free, else on the calling thread. A batch that does not finish is run
// again on the calling thread, so a body must give the same result when run twice.
void CALRunBands(int bands, const std::function<void(int)>& body, const char16_t* name);
