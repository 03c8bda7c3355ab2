// What the parts of the scene builder share while one description becomes a pack: the names
// that references may use, the named meshes, the warnings, and small value readers.
#pragma once

#include "JsonNode.h"
#include "Math3D.h"
#include "ScenePack/Scene.pb.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace scenepack
{

struct BuildContext
{
    std::string baseDirectory;
    std::set<std::string> materials;   // the pack's and the external ones
    std::set<std::string> objects;     // the pack's and the external ones
    std::set<std::string> geomObjects; // the pack's geometry objects
    std::set<std::string> textures;    // images embedded in the pack
    std::map<std::string, ScenePack::Mesh> meshes;
    std::vector<std::string>* warnings = nullptr;
};

// The name a reference gives, when it is in names; otherwise a failure naming what it is.
std::string ReadReference(const JsonNode& node, const std::set<std::string>& names,
                          const char* what);
// A non-empty string.
std::string ReadName(const JsonNode& node);

// [r, g, b] or [r, g, b, a]; alpha 1 when left out.
std::vector<float> ReadColor(const JsonNode& node);
std::vector<float> ReadColorOr(const JsonNode& parent, const char* key,
                               const std::vector<float>& fallback);
void SetColor(const std::vector<float>& rgba, ScenePack::Color* color);

Vec3 ReadVec3(const JsonNode& node);
// 16 numbers, or 4 rows of 4.
Mat4 ReadMatrix(const JsonNode& node);
void SetMatrix(const Mat4& m, ScenePack::Matrix* matrix);

// A positive number.
float ReadPositive(const JsonNode& node);
// A JSON object kept as compact text.
std::string ReadJsonObjectText(const JsonNode& node);

} // namespace scenepack
