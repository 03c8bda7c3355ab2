// The city's set-up steps over the main scene and the tuning.
#include "city/CitySetup.h"

#include "Scene/GeomObject.h"
#include "Scene/RenderQueue.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <cmath>
#include <cstdint>

namespace
{
// Prepares scene objects for drawing by writing their render-state overrides, and ties fog density
// and the clear colour to tuning parameters through callbacks. The blending step resets every
// geometry object before it marks the listed ones, so it has to run as a whole. The callbacks hold
// a bare object pointer or colour reference, so their targets must outlive the links. Smaller
// helpers load the colour ramps, map a tuning path to the work it calls for, and switch debug
// labels.
void BlendListed(Scene& scene, const std::string& list, DWORD destinationBlend,
                 std::vector<GeomObject*>& blended)
{
    for (GeomObject* object : scene.FindListedObjects(list))
    {
        RenderStateOverrides& states = object->renderStateOverrides;
        states.alphaBlend = true;
        states.sourceBlendSet = true;
        states.sourceBlend = D3DBLEND_SRCALPHA;
        states.destinationBlendSet = true;
        states.destinationBlend = destinationBlend;
        blended.push_back(object);
    }
}

// NaN also fails the range test and gives 0.
DWORD ClearChannel(float value)
{
    // Beyond the range of a 64-bit integer the truncation has no defined result.
    if (!(std::fabs(value) < 3.0e16f))
        return 0;
    // Values outside 0 to 1 wrap instead of clamping: 1.5 gives 382, kept as 126, and -0.1 gives
    // -25, kept as 231.
    return static_cast<DWORD>(static_cast<int64_t>(value * 255)) & 0xFF;
}
} // namespace

std::vector<GeomObject*> ApplyBlendingOverrides(Scene& scene, const std::string& alphaList,
                                                const std::string& additiveList)
{
    for (const auto& entry : scene.GetObjects())
    {
        if (entry.second->GetType() != ObjectType::GeomObject)
            continue;
        RenderStateOverrides& states = static_cast<GeomObject*>(entry.second)->renderStateOverrides;
        // BlendListed sets alphaBlend but not this flag, so it relies on this loop having run
        // first.
        states.alphaBlendSet = true;
        states.alphaBlend = false;
    }
    std::vector<GeomObject*> blended;
    BlendListed(scene, alphaList, D3DBLEND_INVSRCALPHA, blended);
    BlendListed(scene, additiveList, D3DBLEND_ONE, blended);
    for (GeomObject* object : blended)
        RemoveFromRenderQueue(scene.GetRenderQueue(), *object);
    return blended;
}

void ApplyFogOverrides(Scene& scene, TuningControl& tuning, const std::string& customList,
                       const std::string& disableList, const void* owner)
{
    for (GeomObject* object : scene.FindListedObjects(customList))
    {
        object->renderStateOverrides.fogEnableSet = true;
        object->renderStateOverrides.fogEnable = true;
        tuning.AddParameterLink(
            "Fog.Custom.Density",
            [object](float density)
            {
                object->renderStateOverrides.fogDensitySet = true;
                object->renderStateOverrides.fogDensity = density;
            },
            owner);
    }
    for (GeomObject* object : scene.FindListedObjects(disableList))
    {
        // An object on both lists keeps its density link, so a later tuning change rewrites its
        // density, but fogEnable stays false.
        RenderStateOverrides& states = object->renderStateOverrides;
        states.fogEnableSet = true;
        states.fogEnable = false;
        states.fogDensitySet = true;
        states.fogDensity = 0;
    }
}

D3DCOLOR ClearColorFromTuning(float r, float g, float b)
{
    // Each channel is at most 255, so the sums cannot carry into the next one: (1, 0.5, 0) gives
    // 0xFFFF7F00.
    return 0xFF000000u + ClearChannel(r) * 65536 + ClearChannel(g) * 256 + ClearChannel(b);
}

void LinkClearColor(TuningControl& tuning, D3DCOLOR& colour, const void* owner)
{
    tuning.AddParameterLink(
        "BackgroundColor.R", "BackgroundColor.G", "BackgroundColor.B",
        [&colour](float r, float g, float b) { colour = ClearColorFromTuning(r, g, b); }, owner);
}

size_t ParseColorRamps(TuningControl& ramps, const std::vector<std::string>& lines)
{
    size_t taken = 0;
    // The count stops before the failing line, so a result below lines.size() is also that line's
    // index.
    while (taken < lines.size() && ramps.ParseLine(lines[taken]))
        ++taken;
    ramps.GetRoot().SetExpanded(true);
    ramps.SelectNode({}, -1);
    return taken;
}

TuningChange ClassifyTuningChange(const std::string& path)
{
    static const struct
    {
        const char* prefix;
        TuningChange change;
    } rules[] = {
        {"Debug", TuningChange::DebugDrawing},
        {"CameraSelector", TuningChange::CameraTuning},
        {"Sounds", TuningChange::SoundTuning},
        {"Units", TuningChange::None},
        {"Materials.", TuningChange::MaterialGroups},
        {"Fog.", TuningChange::HeightFog},
    };
    for (const auto& rule : rules)
    {
        // The test is on plain text, so "Debug" also matches longer names that begin with it,
        // while "Fog." needs the dot: "Fog.Custom.Density" gives HeightFog, "Fog" alone gives
        // None.
        if (path.compare(0, std::char_traits<char>::length(rule.prefix), rule.prefix) == 0)
            return rule.change;
    }
    return TuningChange::None;
}

void SetDebugLabels(Scene& scene, bool on)
{
    const uint32_t flags = kDebugAxes | kDebugName;
    for (const auto& entry : scene.GetObjects())
    {
        if (entry.second->GetType() != ObjectType::GeomObject)
            continue;
        uint32_t& debugFlags = static_cast<GeomObject*>(entry.second)->debugFlags;
        // Only the axes and name bits change; other debug flags on the object are kept.
        debugFlags = on ? debugFlags | flags : debugFlags & ~flags;
    }
}
