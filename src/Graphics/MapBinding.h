// MapBinding: the effect variables of one map slot in one technique, and their writing from the
// slot's map.
#pragma once

#include "Graphics/Effect.h"

#include <string>

class Map;

// The six effect variables of one map slot: the texture and, after the slot name,
// "TexCoordIndex", "TransformMatrix", "TransformFlags", "AddressU" and "AddressV".
class MapBinding
{
public:
    enum Item
    {
        kTexture,
        kTexCoordIndex,
        kTransformMatrix,
        kTransformFlags,
        kAddressU,
        kAddressV,
        kItemCount
    };

    // Only names the technique has are bound; the texture only when a pass samples it.
    void Bind(Technique& technique, const std::string& slotName);
    // Still maps are written only when they changed, unless forced.
    void Apply(Map& map, bool force);
    void Clear() { *this = MapBinding(); }

    bool flags[kItemCount] = {};
    EffectVariablePtr variables[kItemCount];
};
