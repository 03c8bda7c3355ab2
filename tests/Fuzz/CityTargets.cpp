// The city's text files: a damaged camera-groups file read through the storages as the camera
// set-up reads it, and every group it names asked for its kind; and a damaged list file of
// object name patterns searched in a scene holding the names the city's lists look for; and a
// damaged foliage list read into its groups over the same scene.
#include "FuzzReaderFiles.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Utils.h"
#include "city/CameraGroupsFile.h"
#include "city/LeavesGroups.h"

#include <string>
#include <vector>

namespace
{
void ReadCameraGroups(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    Fuzz::WriteScratchFile(context, "CameraGroups.txt", input);
    Fuzz::ScratchStorage storage(Fuzz::ScratchPath(context, ""));
    std::vector<std::string> lines;
    LoadStringsFile("CameraGroups.txt", lines);
    const CameraGroupsFile groups = ParseCameraGroups(lines);
    for (int group : groups.startGroups)
        groups.KindOf(group);
    for (const std::vector<int>& line : groups.blockLines)
        for (int group : line)
            groups.KindOf(group);
}

// Made once and never destroyed (the search only reads it): its end would come after the
// driver's device is gone.
const Scene& ListedNamesScene(Fuzz::FuzzContext& context)
{
    static Scene* s_Scene = nullptr;
    if (!s_Scene)
    {
        s_Scene = new Scene(context.Device());
        for (const char* name : {"Window_glow_01", "Window_glow_02", "Window_glow_10",
                                 "Shop_glass_01", "Hill_01", "Hill_02", "Neon_sign_01", "Water_01",
                                 "Dummy_meter01", "Dummy_meter02", "Road_01", ""})
            s_Scene->AddObject(new GeomObject(name));
    }
    return *s_Scene;
}

void SearchListedObjects(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    const Scene& scene = ListedNamesScene(context);
    Fuzz::WriteScratchFile(context, "Fuzz_list.txt", input);
    Fuzz::ScratchStorage storage(Fuzz::ScratchPath(context, ""));
    scene.FindListedObjects("Fuzz_list.txt");
}

void ReadLeaves(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    const Scene& scene = ListedNamesScene(context);
    Fuzz::WriteScratchFile(context, "Leaves.txt", input);
    Fuzz::ScratchStorage storage(Fuzz::ScratchPath(context, ""));
    std::vector<std::string> lines;
    LoadStringsFile("Leaves.txt", lines);
    ReadLeavesGroups(lines, scene);
}

const bool registered =
    Fuzz::RegisterTarget({"camera-groups",
                          {"build/city/CameraGroups.txt"},
                          "",
                          Fuzz::InputKind::Text,
                          ReadCameraGroups}) &&
    Fuzz::RegisterTarget(
        {"list-files",
         {"build/city/alphablend_enable.txt", "build/city/blendadd_enable.txt",
          "build/city/custom_fog.txt", "build/city/fog_disable.txt", "tests/Fuzz/seeds/lists"},
         "*.txt",
         Fuzz::InputKind::Text,
         SearchListedObjects}) &&
    Fuzz::RegisterTarget(
        {"leaves-groups", {"tests/Fuzz/seeds/leaves"}, "*.txt", Fuzz::InputKind::Text, ReadLeaves});
} // namespace
