// CopperGlen: the look-around control's set-up and the fog that follows the view.
#include "city/CopperGlen.h"

void CopperGlen::InitInteractiveCamera() {}

void CopperGlen::InitFogController() {}

void CopperGlen::ApplyFog() {}
