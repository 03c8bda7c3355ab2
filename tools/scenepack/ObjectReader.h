// The object tree of a scene description: geometry objects, lights and cameras, nested by
// "children" or linked by "parent" names.
#pragma once

#include "BuildContext.h"

namespace scenepack
{

enum class ObjectKind
{
    Geometry,
    Light,
    Camera,
};

struct ObjectRecord
{
    JsonNode node;
    std::string name;
    std::string parent; // empty: the scene root
    ObjectKind kind;
};

// Every object of the list and of their children, in document order, with unique names.
std::vector<ObjectRecord> CollectObjects(const JsonNode& objects);
// Parents must be objects of the pack or external ones, and no chain may loop.
void CheckParents(const std::vector<ObjectRecord>& records, const BuildContext& context);
void AddObjects(const std::vector<ObjectRecord>& records, const BuildContext& context,
                ScenePack::Scene* scene);

} // namespace scenepack
