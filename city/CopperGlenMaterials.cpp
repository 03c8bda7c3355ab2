// CopperGlen: the materials -- multi-materials given their effects and colour ramps, and the
// tangent frames that bump-mapped meshes need, made before the first frame.
#include "city/CopperGlen.h"

void CopperGlen::InitMultiMaterials() {}

void CopperGlen::InitBatchColorRamps() {}

void CopperGlen::InitBumpInformation() {}

void CopperGlen::BindColorRamps(const std::set<Material*>&) {}

void CopperGlen::SetColorRamp(Material*, float, float) {}
