// CopperGlen: the sky -- the sky scene's box and moon drawn behind everything before the main
// view, the sky of the river's reflection, and the moon's glow drawn last.
#include "city/CopperGlen.h"

void CopperGlen::InitSkybox() {}

void CopperGlen::RenderSky() {}

void CopperGlen::RenderReflectionSky() {}

void CopperGlen::RenderMoonGlow() {}
