// CopperGlen: the lamps -- the billboards named for their halos, drawn sorted after the glass
// with a blending effect of their own.
#include "city/CopperGlen.h"

void CopperGlen::RenderLamps() {}
