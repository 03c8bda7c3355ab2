// AngleFadeGroup: camera-facing halo billboards that shine one way only -- they dim as the
// camera sees them from aside and go dark from behind.
#pragma once

#include <utility>
#include <vector>

class GeomObject;

// The brightness 0..255 of a billboard whose facing direction makes the cosine `cosine` with the
// direction it was modelled to face: full up to `start` radians, dark from `end` on. Rounding may
// push a cosine past -1 or 1; it is clamped first, so a billboard seen from behind stays dark.
int AngleFadeLevel(float cosine, float start, float end);

struct AngleFadeGroup
{
    // Each billboard with its parent when that is a geometry object, else null; the scene owns
    // both.
    std::vector<std::pair<GeomObject*, GeomObject*>> objects;
    float startAngle = 0;
    float endAngle = 1.5707964f;

    // A start of half a turn or more, or an end not past the start, switches the fade off: the
    // billboards keep the colour they last had.
    bool IsActive() const;
    // Writes each billboard's brightness into its ambient override; a billboard without a
    // geometry parent has no modelled direction and is left alone.
    void Update();
};
