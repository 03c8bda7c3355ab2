// CopperGlen: the exponential height fog, its variables written into every effect that
// declares them.
#include "city/CopperGlen.h"
