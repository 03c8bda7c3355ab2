// What the animation-controller tests build on: pack objects with key frames at 30 a second,
// the way the exporter writes doors and bones.
#pragma once

#include "ScenePack/Scene.pb.h"

#include <d3dx9math.h>

#include <string>

namespace AnimationFixture
{
// Keys 0 .. lastFrame at the exporter's whole milliseconds (0, 33, 66, 100 ...), key k a
// translation by (k, 0, 0); the pack range animTimeStart .. animTimeEnd.
inline ScenePack::ObjectProperties KeyFramed(const std::string& name, int lastFrame,
                                             int animTimeStart, int animTimeEnd)
{
    ScenePack::ObjectProperties properties;
    properties.set_name(name);
    properties.set_animtimestart(animTimeStart);
    properties.set_animtimeend(animTimeEnd);
    for (int k = 0; k <= lastFrame; ++k)
    {
        ScenePack::MatrixFrame* frame = properties.add_matrixframe();
        frame->set_time(k * 100 / 3);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, float(k), 0, 0);
        for (int v = 0; v < 16; ++v)
            frame->mutable_matrix()->add_values(m.m[v / 4][v % 4]);
    }
    return properties;
}
} // namespace AnimationFixture
