#include "suitelibs/kernelbridge/shared_geom_helper.h"

namespace {
int g_clearCount = 0;
}  // namespace

void KorSharedGeomHelper::ClearUnrefGeom() { ++g_clearCount; }

int KorSharedGeomHelper::GetClearUnrefGeomCount() { return g_clearCount; }

void KorSharedGeomHelper::ResetClearUnrefGeomCount() { g_clearCount = 0; }
