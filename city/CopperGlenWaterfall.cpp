// CopperGlen: the waterfall -- its two render targets of what lies behind the falling water,
// its materials and draw lists, and the water's fog clone.
#include "city/CopperGlen.h"

void CopperGlen::InitWaterfall() {}

void CopperGlen::InitWaterFog() {}

void CopperGlen::RenderWaterfallTextures() {}

void CopperGlen::RenderWaterFog() {}

void CopperGlen::RenderWaterfall() {}
