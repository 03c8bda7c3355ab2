// The traffic's reader of the units' script messages: a damaged message handed to a crosswalk
// with two lanes under each of the light's commands, then its signal step.
#include "FuzzTarget.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "city/Crosswalk.h"

#include <string>
#include <vector>

namespace
{
// Made once and never destroyed: the crosswalk keeps pointers into it for the whole run.
Crosswalk& TwoLaneCrosswalk()
{
    static Crosswalk* s_Crosswalk = nullptr;
    if (!s_Crosswalk)
    {
        Scene* scene = new Scene(nullptr);
        for (const char* name : {"Crosswalk_01_01_in", "Crosswalk_01_01_out", "Crosswalk_01_02_in",
                                 "Crosswalk_01_02_out"})
            scene->AddObject(new GeomObject(name));
        s_Crosswalk = new Crosswalk(scene, nullptr, "Crosswalk_01");
    }
    return *s_Crosswalk;
}

void HandCrosswalkMessage(Fuzz::FuzzContext&, const std::vector<uint8_t>& input)
{
    Crosswalk& crosswalk = TwoLaneCrosswalk();
    const std::string text(input.begin(), input.end());
    for (uint32_t command : {1u, 2u, 3u, 0u})
    {
        crosswalk.rawState = command;
        std::string message = text;
        crosswalk.OnMessage(message);
        crosswalk.UpdateSignals();
        crosswalk.GetState();
    }
    for (CrosswalkLane& lane : crosswalk.lanes)
        lane.occupied = lane.pending = false;
}

const bool registered = Fuzz::RegisterTarget({"crosswalk-messages",
                                              {"tests/Fuzz/seeds/crosswalk"},
                                              "*.txt",
                                              Fuzz::InputKind::Text,
                                              HandCrosswalkMessage});
} // namespace
