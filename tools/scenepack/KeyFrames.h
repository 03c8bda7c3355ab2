// An object's local matrix and its key frames: a matrix, position/rotation/scale, or
// position/target/up, for the object itself or for each key, optionally resampled.
#pragma once

#include "BuildContext.h"

namespace scenepack
{

// The fields of an object that describe its transform and matrix animation.
extern const std::vector<const char*> kTransformKeys;

// Writes the object's matrix frames and animation times into properties.
void ReadMatrixAnimation(const JsonNode& object, ScenePack::ObjectProperties* properties);

} // namespace scenepack
