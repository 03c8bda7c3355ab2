// Turns a scene description (JSON, the format of DescriptionFormat.h) into a scene pack.
#pragma once

#include "JsonNode.h"
#include "ScenePack/Scene.pb.h"

#include <string>
#include <vector>

namespace scenepack
{

// The description text as JSON. Throws DescriptionError for text that is not JSON or that
// gives a field twice in one object.
nlohmann::json ParseDescription(const std::string& text);

// Throws DescriptionError for bad input. Texture files are read relative to baseDirectory;
// remarks that do not stop the build go to warnings.
ScenePack::Scene BuildScene(const nlohmann::json& description, const std::string& baseDirectory,
                            std::vector<std::string>* warnings);

} // namespace scenepack
