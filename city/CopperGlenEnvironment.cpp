// CopperGlen: the city drawn into a dynamic environment view, and what the city redoes when
// effects are reloaded.
#include "city/CopperGlen.h"

void CopperGlen::RenderDynamicEnvironment() {}

void CopperGlen::OnEffectUpdate(const std::weak_ptr<Effect>&) {}
