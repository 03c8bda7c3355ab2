// Meshes of a scene description: explicit vertex attributes and triangles, or a generated
// box or plane; named meshes and references to them.
#pragma once

#include "BuildContext.h"

namespace scenepack
{

ScenePack::Mesh ReadMesh(const JsonNode& node, const BuildContext& context);
// An entry of an object's mesh list: a mesh, the name of a named mesh, or
// {"mesh": name, "material": name} for a named mesh drawn with another material.
ScenePack::Mesh ReadMeshItem(const JsonNode& node, const BuildContext& context);
// The flat mesh of an occluder: {"size": [x, y], "center": [x, y, z]}, a rectangle in the
// local x-y plane, which is what the renderer takes an occluder's corners from.
ScenePack::Mesh ReadOccluder(const JsonNode& node);
// The mesh's name, kept in its metadata; empty when it has none.
std::string MeshName(const ScenePack::Mesh& mesh);

} // namespace scenepack
