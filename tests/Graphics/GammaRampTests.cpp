// The gamma ramp: its two curves, the saved ramp made fit for use whatever the device reported,
// the ramp built from it, and setting it on a device whose own ramp means nothing.
#include "GraphicsTest.h"

#include "Graphics/DXUtil.h"

namespace
{
D3DGAMMARAMP RampOf(WORD (*entry)(int))
{
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry(i);
    return ramp;
}

class GammaRampTest : public GraphicsTest
{
};
} // namespace

TEST(GammaCurves, PowerTruncates)
{
    EXPECT_EQ(65535, DXUtil::GammaPower(65535, 2.0f));
    EXPECT_EQ(0, DXUtil::GammaPower(0, 2.0f));
    EXPECT_EQ(32767, DXUtil::GammaPower(16384, 2.0f));
    EXPECT_EQ(46340, DXUtil::GammaPower(32768, 2.0f));
}

TEST(GammaCurves, LinearScalesWithinTheRange)
{
    EXPECT_EQ(16384, DXUtil::GammaLinear(32768, 0.5f));
    EXPECT_EQ(12345, DXUtil::GammaLinear(12345, 1.0f));
    // Beyond the top the entry stays white instead of wrapping round to black.
    EXPECT_EQ(65535, DXUtil::GammaLinear(60000, 1.5f));
    EXPECT_EQ(0, DXUtil::GammaLinear(60000, -1.0f));
}

TEST(GammaSavedRamp, IsMadeFitForUse)
{
    const struct
    {
        const char* name;
        WORD (*reported)(int);
        WORD (*saved)(int);
    } cases[] = {
        {"8-bit entries are widened", [](int i) { return WORD(i); },
         [](int i) { return WORD(i << 8); }},
        {"16-bit entries are kept", [](int i) { return WORD(i * 257); },
         [](int i) { return WORD(i * 257); }},
        {"a dimmed 16-bit ramp is kept", [](int i) { return WORD(i * 128); },
         [](int i) { return WORD(i * 128); }},
        {"an empty ramp becomes the identity", [](int) { return WORD(0); },
         [](int i) { return WORD(i * 257); }},
        {"a falling ramp becomes the identity", [](int i) { return WORD(65535 - i * 257); },
         [](int i) { return WORD(i * 257); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        D3DGAMMARAMP ramp = RampOf(c.reported);
        DXUtil::NormaliseSavedGammaRamp(ramp);
        const D3DGAMMARAMP expected = RampOf(c.saved);
        EXPECT_EQ(0, memcmp(&expected, &ramp, sizeof(ramp)));
    }
}

TEST(GammaBuiltRamp, KeepsTheFirstTwoEntries)
{
    const D3DGAMMARAMP saved = RampOf([](int i) { return WORD(i * 256); });
    const D3DGAMMARAMP same = DXUtil::BuildGammaRamp(saved, 1.0f, &DXUtil::GammaLinear);
    EXPECT_EQ(0, memcmp(&saved, &same, sizeof(saved)));

    const D3DGAMMARAMP darker = DXUtil::BuildGammaRamp(saved, 0.5f, &DXUtil::GammaLinear);
    for (const WORD* channel : {darker.red, darker.green, darker.blue})
    {
        EXPECT_EQ(0, channel[0]);
        EXPECT_EQ(256, channel[1]);
        EXPECT_EQ(256, channel[2]);
        EXPECT_EQ(255 * 128, channel[255]);
    }
}

TEST_F(GammaRampTest, SettingTheRampOnTheDeviceIsSafe)
{
    // Wine's device answers with a ramp that means nothing; setting one must still work.
    DXUtil::SetGammaRamp(device, 1.5f, &DXUtil::GammaPower);
    DXUtil::SetGammaRamp(device, 0.5f, &DXUtil::GammaLinear);
    DXUtil::SetGammaRamp(nullptr, 0.5f, &DXUtil::GammaLinear);
    EXPECT_EQ(D3D_OK, device->TestCooperativeLevel());
}
