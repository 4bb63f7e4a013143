#include "suitelibs/geomprim/transformation.h"

#include "suitelibs/geomprim/memory_mngr.h"

void* CALTransImpBase::operator new(size_t size) { return CALMemoryMngr::Instance().HeapAllocCRT(size); }

void CALTransImpBase::operator delete(void* block) { CALMemoryMngr::Instance().HeapFreeCRT(block); }
