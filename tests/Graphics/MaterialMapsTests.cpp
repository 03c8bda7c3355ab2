// Tests of MaterialMaps: every slot found by index is a map of the slot's kind, its own, in the
// maps and in any copy of them.
#include "Graphics/MaterialMaps.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
void ExpectOwnSlots(const MaterialMaps& maps, const MaterialMaps& source)
{
    for (int slot = 0; slot < kMapSlotCount; ++slot)
    {
        SCOPED_TRACE(slot);
        const Map* map = maps.GetMap(slot);
        ASSERT_NE(nullptr, map);
        EXPECT_NE(source.GetMap(slot), map);
        EXPECT_EQ(MakeSlotMap(slot)->GetTypeId(), map->GetTypeId());
        // One coordinate set per slot: no two slots share a map.
        EXPECT_EQ(slot, map->texCoordIndex);
    }
}

TEST(MaterialMapsTest, ACopysSlotsAreItsOwnMaps)
{
    MaterialMaps source;
    for (int slot = 0; slot < kMapSlotCount; ++slot)
        source.GetMap(slot)->texCoordIndex = static_cast<uint16_t>(slot);
    EXPECT_EQ(nullptr, source.GetMap(kMapSlotCount));
    EXPECT_EQ(nullptr, source.GetMap(-1));

    MaterialMaps constructed(source);
    MaterialMaps assigned;
    assigned = source;
    for (int slot = 0; slot < kMapSlotCount; ++slot)
        source.GetMap(slot)->texCoordIndex = 99;
    {
        SCOPED_TRACE("constructed");
        ExpectOwnSlots(constructed, source);
    }
    {
        SCOPED_TRACE("assigned");
        ExpectOwnSlots(assigned, source);
    }
}
} // namespace
