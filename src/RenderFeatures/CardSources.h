// The scene objects the impostor groups and the light halos are made from: taking them out of
// the scene once their cards are built, and the 32-bit index lists of the cards' buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GeomObject;
class Scene;

namespace CardSources
{
// Each object leaves the scene and its parent's children and is deleted. Its children go to the
// scene's root, hidden, so that no parent link is left pointing at the deleted object.
void DeleteObjects(Scene& scene, const std::vector<GeomObject*>& objects);

// Appends count indices of the pattern, each plus base, as 32-bit values at out; returns the
// position after the last one written.
uint32_t* WriteOffsetIndices(uint32_t* out, const uint16_t* pattern, size_t count, uint32_t base);
} // namespace CardSources
