// Tables for the decisions behind the windows and the device: frame-rate limits, depth-stencil
// formats, the antialiasing level a device can give, letter-boxing onto other monitors and the
// device description.
#include "D3DApplication/DeviceChoice.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

// Runs the device decisions as plain functions over tables of inputs and expected results, without
// creating a Direct3D device. Where a decision depends on what the hardware supports, the test
// passes a lambda that looks the value up in a std::set, so a row can describe whatever device it
// needs. The antialiasing test also reads the global log, because a lowered level has to be
// reported there.
TEST(DeviceChoice, FrameRateLimitFollowsTheRefreshRate)
{
    // The rows that expect 25 are the multiples of 25, with 0 among them; the others expect 30. So
    // 75 Hz gives 25, while 59 Hz gives 30 just as 60 Hz does.
    const struct
    {
        UINT hz;
        float limit;
    } cases[] = {{50, 25}, {75, 25}, {100, 25}, {60, 30}, {144, 30}, {59, 30}, {0, 25}, {1, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(c.limit, FrameRateLimitForRefresh(c.hz)) << c.hz << " Hz";
}

TEST(DeviceChoice, DepthStencilFormatIsTheFirstThatFitsAndIsAccepted)
{
    const std::set<D3DFORMAT> all = {D3DFMT_D32,     D3DFMT_D24X8, D3DFMT_D24S8,
                                     D3DFMT_D24X4S4, D3DFMT_D16,   D3DFMT_D15S1};
    const std::set<D3DFORMAT> noD32 = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D16};
    // Depth and stencil are minimums, and the first accepted format that meets both wins, not the
    // closest: 16/0 gives D32, and 24/4 gives D24S8 although D24X4S4 is accepted too. For 32/8 no
    // listed format has enough of both, so the search fails.
    const struct
    {
        DWORD depth, stencil;
        const std::set<D3DFORMAT>* accepted;
        bool found;
        D3DFORMAT format;
    } cases[] = {
        {16, 0, &all, true, D3DFMT_D32},     {16, 0, &noD32, true, D3DFMT_D24X8},
        {24, 8, &all, true, D3DFMT_D24S8},   {24, 4, &all, true, D3DFMT_D24S8},
        {15, 1, &noD32, true, D3DFMT_D24S8}, {32, 8, &all, false, D3DFMT_UNKNOWN},
        {24, 8, &noD32, true, D3DFMT_D24S8}, {32, 0, &noD32, false, D3DFMT_UNKNOWN},
    };
    for (const auto& c : cases)
    {
        // A failed search must leave D3DFMT_UNKNOWN here, which the rows with found == false
        // compare against.
        D3DFORMAT chosen = D3DFMT_UNKNOWN;
        auto accepted = [&](D3DFORMAT f) { return c.accepted->count(f) != 0; };
        EXPECT_EQ(c.found, ChooseDepthStencilFormat(c.depth, c.stencil, accepted, &chosen))
            << c.depth << "/" << c.stencil;
        EXPECT_EQ(c.format, chosen) << c.depth << "/" << c.stencil;
    }
}

TEST(DeviceChoice, AnAntialiasingLevelTheDeviceLacksStepsDownToOneItHas)
{
    const std::set<D3DMULTISAMPLE_TYPE> all = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
                                               D3DMULTISAMPLE_8_SAMPLES};
    // What the software device under Wine offers: 4 samples only.
    const std::set<D3DMULTISAMPLE_TYPE> fourOnly = {D3DMULTISAMPLE_4_SAMPLES};
    const std::set<D3DMULTISAMPLE_TYPE> twoAndFour = {D3DMULTISAMPLE_2_SAMPLES,
                                                      D3DMULTISAMPLE_4_SAMPLES};
    const std::set<D3DMULTISAMPLE_TYPE> none;
    // Level 2 needs 4 samples and level 3 needs 8. With only 4 available, 3 drops to 2, but 1
    // drops to 0 and never rises to 2. A negative level passes through unchanged.
    const struct
    {
        const std::set<D3DMULTISAMPLE_TYPE>* supported;
        int asked;
        int used;
    } cases[] = {
        {&all, 3, 3},      {&all, 5, 5},      {&all, 1, 1},          {&fourOnly, 3, 2},
        {&fourOnly, 6, 2}, {&fourOnly, 2, 2}, {&fourOnly, 1, 0},     {&twoAndFour, 3, 2},
        {&none, 3, 0},     {&none, 0, 0},     {&twoAndFour, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("asked " + std::to_string(c.asked) + ", " +
                     std::to_string(c.supported->size()) + " counts supported");
        // The log is global and keeps the text of earlier rows, so only what follows this mark
        // belongs to the current one.
        const size_t logMark = g_Log.GetText().size();
        EXPECT_EQ(c.used, ChooseAntialiasingLevel(c.asked, [&](D3DMULTISAMPLE_TYPE samples)
                                                  { return c.supported->count(samples) != 0; }));
        const std::string log = g_Log.GetText().substr(logMark);
        // A level that is kept must log nothing, even 0 on a device without any sample counts.
        // Asking for 6 with only 4 samples must name both levels, 6 and 2.
        if (c.used == c.asked)
            EXPECT_EQ("", log);
        else
            EXPECT_NE(std::string::npos,
                      log.find("Warning: Antialiasing level " + std::to_string(c.asked) +
                               " is not supported by the device, using level " +
                               std::to_string(c.used) + "\n"))
                << log;
    }
}

TEST(DeviceChoice, CopiesToOtherMonitorsKeepTheAspectRatio)
{
    // The smaller of the two scales applies. For 1024x768 on 1920x1080 that is 1080/768 = 1.40625,
    // so the width is 1440 and (1920 - 1440) / 2 = 240 remains on each side. In the second row the
    // height becomes 576, with bars of 96.
    const struct
    {
        UINT sw, sh, dw, dh;
        RECT expected;
    } cases[] = {
        {1024, 768, 1920, 1080, {240, 0, 1680, 1080}}, // 4:3 on 16:9: bars left and right
        {1920, 1080, 1024, 768, {0, 96, 1024, 672}},   // 16:9 on 4:3: bars above and below
        {1280, 1024, 1280, 1024, {0, 0, 1280, 1024}},
    };
    for (const auto& c : cases)
    {
        RECT r = AspectFitRect(c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(c.expected.left, r.left);
        EXPECT_EQ(c.expected.top, r.top);
        EXPECT_EQ(c.expected.right, r.right);
        EXPECT_EQ(c.expected.bottom, r.bottom);
    }
}

TEST(DeviceChoice, DeviceDescriptionNamesTypeAndVertexProcessing)
{
    // Only the HAL rows end in the card's name. "pure" needs D3DCREATE_PUREDEVICE in addition to
    // the hardware flag.
    const struct
    {
        D3DDEVTYPE type;
        DWORD behavior;
        const char* expected;
    } cases[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
         "HAL (pure hw vp): Card"},
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, "HAL (hw vp): Card"},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "HAL (sw vp): Card"},
        {D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING, "REF (simulated hw vp)"},
        {D3DDEVTYPE_SW, D3DCREATE_MIXED_VERTEXPROCESSING, "SW (simulated mixed vp)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DescribeDevice(c.type, c.behavior, "Card"));
    // The limit covers the whole text, prefix included: a name of 200 characters is cut so that 89
    // remain in total.
    EXPECT_EQ(89u, DescribeDevice(D3DDEVTYPE_HAL, 0, std::string(200, 'x').c_str()).size());
}
