#include "platform/kernel/tolerance.h"

double SPAresabs = 1e-6;
double SPAresnor = 1e-10;
double SPAresfit = 1e-3;
