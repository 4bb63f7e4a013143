#include "suitelibs/geomprim/dbg_draw.h"

void CALDbgDraw::SetChannel(int, const char*) {}
void CALDbgDraw::Clear(int) {}
void CALDbgDraw::Color(int, int, int, int) {}
void CALDbgDraw::Point(int, float, float, float, float) {}
void CALDbgDraw::Point(int, double, double, double, double) {}
void CALDbgDraw::MoveTo(int, float, float, float) {}
void CALDbgDraw::MoveTo(int, double, double, double) {}
void CALDbgDraw::LineTo(int, float, float, float) {}
void CALDbgDraw::LineTo(int, double, double, double) {}
void CALDbgDraw::Flush() {}
