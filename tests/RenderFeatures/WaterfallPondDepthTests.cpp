// The pond's depth texture: what the pass writes for the underwater objects read back from the
// 16-bit float target, the clip plane, the mesh switches, the missing "WaterDepth" effect and
// the bindings made again after a device reset.
#include "RenderFeatures/WaterfallPondFixture.h"

#include "Scene/Mesh.h"

using namespace WaterfallPondFixture;

namespace
{
class WaterfallPondDepthTest : public WaterfallPondTest
{
protected:
    static constexpr UINT kCentre = kDepthSize / 2;
};

// The camera looks straight down from z = 10 at water in z = 0: on the central ray the value is
// the depth of the first surface kept under the clip plane, times the depth factor.
TEST_F(WaterfallPondDepthTest, WritesTheDepthUnderTheWaterOfWhatTheClipPlaneKeeps)
{
    struct Case
    {
        const char* what;
        float bottom, top; // of the slab; none when bottom == top
        float depthFactor;
        float clipShift;
        float expected;
    };
    const Case cases[] = {
        {"nothing under the water", 0, 0, 0.1f, 0, 1.0f},
        {"top face 2 under the water", -3, -2, 0.1f, 0, 0.2f},
        {"the factor scales the depth", -3, -2, 0.4f, 0, 0.8f},
        {"top face above the water, kept by the shift", -3, 0.5f, 0.1f, 1.0f, 0.05f},
        {"top face above the clip plane: the bottom face shows", -3, 0.5f, 0.1f, 0, 0.3f},
    };
    for (const Case& c : cases)
    {
        pond = std::make_unique<CWaterfallPond>();
        pond->m_camera = camera.get();
        pond->m_depthTextureWidth = pond->m_depthTextureHeight = kDepthSize;
        if (c.bottom != c.top)
            pond->AddDepthObject(AddSlab(c.what, c.bottom, c.top));
        pond->SetDepthFactor(c.depthFactor);
        pond->SetClipPlaneShift(c.clipShift);
        RenderFrame();
        EXPECT_TRUE(pond->m_useDepthTexture) << c.what << NewLog();
        EXPECT_EQ(D3DFMT_R16F, pond->GetDepthTarget().GetFormat()) << c.what;
        EXPECT_NEAR(c.expected, DepthAt(kCentre, kCentre), 0.01f) << c.what;
        // Every texel starts at 1.0: a corner of the empty case, and no stale value elsewhere.
        if (c.bottom == c.top)
        {
            EXPECT_NEAR(1.0f, DepthAt(0, 0), 0.001f) << c.what;
        }
    }
    EXPECT_EQ(std::string::npos, NewLog().find("WaterDepth")) << NewLog();
}

TEST_F(WaterfallPondDepthTest, TurnsBothMeshSwitchesOnAgainAfterThePass)
{
    GeomObject* slab = AddSlab("Underwater_Slab", -3, -2);
    Mesh& mesh = *slab->GetMesh(0);
    mesh.fixedFunction = false;
    mesh.ownMaterial = false;
    pond->AddDepthObject(slab);
    RenderFrame();
    EXPECT_TRUE(mesh.fixedFunction);
    EXPECT_TRUE(mesh.ownMaterial);
}

TEST_F(WaterfallPondDepthTest, WithoutTheWaterDepthEffectThePassIsOffForGood)
{
    EffectManager::DeleteInstance();
    Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    TempDirectory empty;
    Storage::CDiskStorage emptyDisk;
    emptyDisk.SetRootDirectory(empty.Path());
    Storage::CMainStorage::GetInstance().AddStorage(&emptyDisk, true);
    pond = std::make_unique<CWaterfallPond>();
    pond->m_camera = camera.get();
    pond->m_depthTextureWidth = pond->m_depthTextureHeight = kDepthSize;

    RenderFrame();
    Storage::CMainStorage::GetInstance().RemoveStorage(&emptyDisk);
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    EXPECT_FALSE(pond->m_useDepthTexture);
    EXPECT_NE(std::string::npos, NewLog().find("ERROR: Can't find WaterDepth effect\n"));
    EXPECT_EQ(E_FAIL, pond->CreateDepthTarget());
}

TEST_F(WaterfallPondDepthTest, SetsTheWaterPositionOnceAndNamesItWhenTheEffectLacksIt)
{
    std::string text = kWaterDepthEffect;
    const std::string bound = "Variable:WaterPosition";
    text.replace(text.find(bound), bound.size(), "Variable:SomewhereElse");
    directory.Write("waterdepth.xml", text);
    RenderFrame();
    EXPECT_NE(
        std::string::npos,
        NewLog().find("Error: Can't find variable \"WaterPosition\" in effect \"WaterDepth\"\n"))
        << NewLog();
    // The rest of the pass goes on.
    EXPECT_TRUE(pond->m_useDepthTexture);
    EXPECT_EQ(4u, pond->GetDepthBindingCount());
}

TEST_F(WaterfallPondDepthTest, ADeviceResetBindsAgainAndDrawsTheSameDepth)
{
    pond->AddDepthObject(AddSlab("Underwater_Slab", -3, -2));
    pond->SetDepthFactor(0.25f);
    RenderFrame();
    const float before = DepthAt(kCentre, kCentre);
    EXPECT_NEAR(0.5f, before, 0.01f);

    ASSERT_EQ(D3D_OK, ResetDevice());
    EXPECT_TRUE(pond->m_needsCreate);
    RenderFrame();
    EXPECT_EQ(4u, pond->GetDepthBindingCount());
    EXPECT_NEAR(before, DepthAt(kCentre, kCentre), 0.001f);
}

TEST_F(WaterfallPondDepthTest, AReloadOfExactlyWaterDepthCopiesItAgain)
{
    RenderFrame();
    ASSERT_EQ(4u, pond->GetDepthBindingCount());
    auto notify = [&](const std::string& name)
    {
        auto effect = std::make_shared<Effect>();
        effect->SetName(name);
        pond->OnEffectUpdate(effect);
    };
    // Another name, one differing in case and an expired reference leave the copy alone.
    notify("waterdepth");
    notify("Water");
    pond->OnEffectUpdate(std::weak_ptr<Effect>());
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find")) << NewLog();

    // The manager's record is copied again, so a lost file shows at once.
    EffectManager::DeleteInstance();
    Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    notify("WaterDepth");
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    EXPECT_NE(std::string::npos, NewLog().find("ERROR: Can't find WaterDepth effect\n"));
}
} // namespace
