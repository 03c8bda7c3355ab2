// A readable listing of a scene pack: the object tree, then materials, textures, lights,
// cameras, environment and metadata. The output is stable, so tests compare it as text.
#pragma once

#include "ScenePack/Scene.pb.h"

#include <ostream>

namespace scenepack
{

void PrintPack(const ScenePack::Scene& scene, std::ostream& out);

} // namespace scenepack
