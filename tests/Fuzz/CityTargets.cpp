// The city's text files: a damaged camera-groups file read through the storages as the camera
// set-up reads it, and every group it names asked for its kind.
#include "FuzzReaderFiles.h"

#include "Utils/Utils.h"
#include "city/CameraGroupsFile.h"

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

const bool registered = Fuzz::RegisterTarget({"camera-groups",
                                              {"build/city/CameraGroups.txt"},
                                              "",
                                              Fuzz::InputKind::Text,
                                              ReadCameraGroups});
} // namespace
