// MapBinding: a slot's variables looked up by name in a technique, and written from its map.
#include "Graphics/MapBinding.h"

#include "Graphics/Map.h"

namespace
{
// Indexed by Item, so the entries must keep the enum's order: for a slot named "X", kAddressU (4)
// gives "XAddressU".
const char* const kBindingSuffixes[MapBinding::kItemCount] = {
    "", "TexCoordIndex", "TransformMatrix", "TransformFlags", "AddressU", "AddressV"};
} // namespace

void MapBinding::Bind(Technique& technique, const std::string& slotName)
{
    // Each flag is rewritten below, but a name the new technique lacks would otherwise keep
    // holding the previous technique's variable.
    Clear();
    flags[kTexture] = technique.IsVariableAccessed(slotName);
    if (flags[kTexture])
        variables[kTexture] = technique.GetVariable(slotName);
    for (int item = kTexCoordIndex; item < kItemCount; ++item)
    {
        const std::string variableName = slotName + kBindingSuffixes[item];
        flags[item] = technique.FindVariable(variableName) != nullptr;
        if (flags[item])
            variables[item] = technique.GetVariable(variableName);
    }
}

// Animated frames change without marking the map, so they are written on every pass.
void MapBinding::Apply(Map& map, bool force)
{
    // A fixed frame of 0 or more counts as animated even at frame rate 0; a map without textures
    // is still whatever its frame settings.
    const bool animated = map.HasTextures() && (map.frameRate > 0 || map.fixedFrame >= 0);
    if (!animated)
    {
        // The mark is taken before force is tested, so a forced write uses it up too. Animated
        // maps skip this block and keep their mark, so one more write follows when they turn
        // still.
        const bool changed = map.changed;
        map.changed = false;
        if (!changed && !force)
            return;
    }
    if (flags[kTexture])
        variables[kTexture]->SetPointer(map.GetTexture());
    if (flags[kTexCoordIndex])
        variables[kTexCoordIndex]->SetDword(map.GetTexCoordIndex());
    if (flags[kTransformMatrix])
        variables[kTransformMatrix]->SetMatrix(map.textureMatrix);
    if (flags[kTransformFlags])
        variables[kTransformFlags]->SetDword(map.GetTransformFlags());
    if (flags[kAddressU])
        variables[kAddressU]->SetDword(static_cast<DWORD>(map.addressU));
    if (flags[kAddressV])
        variables[kAddressV]->SetDword(static_cast<DWORD>(map.addressV));
}
