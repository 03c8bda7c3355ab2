// The fog's device states on the test program's device: which states each fog mode sets, the
// colour conversion, and the first-frame values read from the tuning tree.
#include "city/FogSettings.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/StateValues.h"
#include "Support/TestDevice.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Direct3D render states are DWORDs, and float states such as the fog start carry the float's bit
// pattern: 10 becomes 0x41200000, not the integer 10.
DWORD Bits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class FogStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        cache = DeviceStateCache::Instance();
        ResetStates();
    }

    void ResetStates()
    {
        // The defaults go first, since setting them after the marks could overwrite the marks.
        cache->SetDefaultStates(device);
        // Marks that show whether a state was left alone.
        for (D3DRENDERSTATETYPE state : {D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY})
            cache->SetRenderState(state, kUntouched);
    }

    // Asks the device and not the cache, so a value held only in the cache would not pass.
    DWORD DeviceState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }

    // Differs from the bits of the start, end and density used below, so a mark left in place
    // cannot pass for a written value.
    static constexpr DWORD kUntouched = 0x3F123456;
    IDirect3DDevice9* device = nullptr;
    DeviceStateCache* cache = nullptr;
};

TEST_F(FogStatesTest, EachModeSetsItsStates)
{
    const float color[4] = {0.3156f, 0.3883f, 0.4367f, 1};
    // Each component is scaled by 255 and rounded: 0.3156 gives 80.48, so 80, and 0.4367 gives
    // 111.36, so 111.
    const D3DCOLOR expectedColor = D3DCOLOR_ARGB(255, 80, 99, 111);
    const struct
    {
        int mode;
        bool linear;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The marks must be renewed for each case, or values written for the previous mode would
        // remain.
        ResetStates();
        FogSettings settings;
        settings.mode = c.mode;
        settings.density = 0.0025f;
        settings.linearStart = 10;
        settings.linearEnd = 700;
        ApplyFogStates(*cache, settings, color);
        // Fog off (mode 0) still carries its colour and table mode.
        EXPECT_EQ(c.mode != 0 ? TRUE : FALSE, DeviceState(D3DRS_FOGENABLE));
        EXPECT_EQ(expectedColor, DeviceState(D3DRS_FOGCOLOR));
        EXPECT_EQ(static_cast<DWORD>(c.mode), DeviceState(D3DRS_FOGTABLEMODE));
        // Only mode 3, D3DFOG_LINEAR, writes start and end, and it leaves the density alone. The
        // other modes, 0 included, do the opposite.
        EXPECT_EQ(c.linear ? Bits(10) : kUntouched, DeviceState(D3DRS_FOGSTART));
        EXPECT_EQ(c.linear ? Bits(700) : kUntouched, DeviceState(D3DRS_FOGEND));
        EXPECT_EQ(c.linear ? kUntouched : Bits(0.0025f), DeviceState(D3DRS_FOGDENSITY));
        EXPECT_EQ(DeviceState(D3DRS_FOGCOLOR), cache->GetRenderState(D3DRS_FOGCOLOR));
    }
}

TEST(FogColorTest, ComponentsRoundToBytesWithinRange)
{
    // UnitColor takes alpha last, while D3DCOLOR_ARGB takes it first. 0.5 * 255 = 127.5 rounds up
    // to 128, and 0.002 gives 0.51 and so 1. Values outside 0 to 1 are clamped, and NaN becomes 0.
    EXPECT_EQ(D3DCOLOR_ARGB(255, 0, 128, 255), UnitColor(0, 0.5f, 1, 1));
    EXPECT_EQ(D3DCOLOR_ARGB(0, 255, 0, 1), UnitColor(7, -3, 0.002f, 0));
    EXPECT_EQ(D3DCOLOR_ARGB(254, 0, 0, 0), UnitColor(std::nanf(""), 0.001f, 0, 0.998f));
}

TEST(FogSettingsTest, ReadsTheValuesAndCreatesMissingOnesAsZero)
{
    TuningControl tuning;
    tuning.GetValueRef("Fog.Mode") = 3.9f;
    tuning.GetValueRef("Fog.LinearEnd") = 850;
    const FogSettings settings = ReadFogSettings(tuning);
    // The mode is a float in the tuning tree and is cut, not rounded: 3.9 gives 3.
    EXPECT_EQ(3, settings.mode);
    EXPECT_EQ(850, settings.linearEnd);
    EXPECT_EQ(0, settings.density);
    // Reading the settings also adds the absent parameters to the tree, so they exist there
    // afterwards with the value 0.
    for (const char* name : {"Fog.Density", "Fog.DensityReflection", "Fog.LinearStart"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tuning.Exists(name));
        EXPECT_EQ(0, *tuning.GetValue(name, 1));
    }
}
} // namespace
