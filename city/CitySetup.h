// The city's set-up steps that work on the main scene and the tuning alone: the blending and
// fog overrides of the listed objects, the clear colour's tuning, the colour ramps, and which
// part of the set-up a changed tuning branch re-runs.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

class GeomObject;
class Scene;
class TuningControl;

// Every geometry object draws unblended; the objects of the alpha list blend over what lies
// behind, those of the additive list add to it (that list runs second, so it wins). The listed
// objects, in list order and as often as they are listed, are taken out of the scene's render
// queue and returned: the frame draws them after the scene.
std::vector<GeomObject*> ApplyBlendingOverrides(Scene& scene, const std::string& alphaList,
                                                const std::string& additiveList);

// The objects of the custom list take fog with the density "Fog.Custom.Density", now and on
// every change of it; those of the disable list draw without fog, at density 0 (that list runs
// second). The links carry the owner tag.
void ApplyFogOverrides(Scene& scene, TuningControl& tuning, const std::string& customList,
                       const std::string& disableList, const void* owner);

// Opaque; each channel is the value times 255, truncated, modulo 256.
D3DCOLOR ClearColorFromTuning(float r, float g, float b);
// "BackgroundColor.R", ".G" and ".B" keep the colour up to date.
void LinkClearColor(TuningControl& tuning, D3DCOLOR& colour, const void* owner);

// The lines as tuning lines of the ramp tree, up to the first that fails; then the root is
// expanded and the cursor placed on it. Returns the count of lines taken.
size_t ParseColorRamps(TuningControl& ramps, const std::vector<std::string>& lines);

// What a change under a tuning path re-runs: the first prefix the path starts with decides.
enum class TuningChange
{
    None,
    DebugDrawing,
    CameraTuning,
    SoundTuning,
    MaterialGroups,
    HeightFog
};
TuningChange ClassifyTuningChange(const std::string& path);

// The axes and name drawing of every geometry object of the scene, on or off.
void SetDebugLabels(Scene& scene, bool on);
