// Tests of the city class: the dynamic environment view and the reloaded effects.
#include "city/SkyFixture.h"

#include "Graphics/Effect.h"
#include "Graphics/RenderToTexture.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using EnvironmentViewTest = SkyTest;
} // namespace

// The counting link separates the two reactions. AddParameterLink calls it once, so 1 means
// OnEffectUpdate ran no links and 2 means it ran them. A waterfall name only sets the pending flag
// and leaves the count at 1. The names fix the matching: "CG." is optional, "Waterfall" may have
// more text after it but not one letter fewer, and the bump effect's name must match to its end,
// so "2.0b" does nothing.
TEST_F(EnvironmentViewTest, AWaterfallEffectAsksForTheLinksAndTheBumpEffectRunsThemAtOnce)
{
    const struct
    {
        const char* name;
        bool waterfall;
        bool linksRun;
    } cases[] = {
        {"CG.Waterfall.Foam", true, false},
        {"CG.WaterfallFoamSimple", true, false},
        {"Waterfall", true, false},
        {"CG.Waterfal", false, false},
        {"Waterfal", false, false},
        {"CG.BasicDiffuseBumpLightEnvironment2.0", false, true},
        {"BasicDiffuseBumpLightEnvironment2.0", false, true},
        {"CG.BasicDiffuseBumpLightEnvironment2.0b", false, false},
        {"CG.BasicDiffuse", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkyApp app;
        int calls = 0;
        app.GetTuningControl().AddParameterLink("Test.Value", [&calls](float) { ++calls; });
        auto effect = std::make_shared<Effect>();
        effect->SetName(c.name);
        app.OnEffectUpdate(effect);
        EXPECT_EQ(c.waterfall, app.m_bWaterfallLinksPending);
        EXPECT_EQ(c.linksRun ? 2 : 1, calls);
    }
}

TEST_F(EnvironmentViewTest, AnExpiredEffectChangesNothing)
{
    SkyApp app;
    int calls = 0;
    app.GetTuningControl().AddParameterLink("Test.Value", [&calls](float) { ++calls; });
    // The block below drops the only shared_ptr, so the weak_ptr has expired by the call. The
    // effect bears a waterfall name, which would set the pending flag if it were still alive.
    std::weak_ptr<Effect> expired;
    {
        auto effect = std::make_shared<Effect>();
        effect->SetName("CG.Waterfall");
        expired = effect;
    }
    app.OnEffectUpdate(expired);
    EXPECT_FALSE(app.m_bWaterfallLinksPending);
    EXPECT_EQ(1, calls);
}

// The environment map sets a view turned along +x from its place, and its own target.
TEST_F(EnvironmentViewTest, TheViewShowsTheSkyFromTheViewsPlaceAndTheCameraComesBack)
{
    SkyApp app;
    app.InitScene();
    Camera* previous = app.m_pMainScene->GetCurrentCamera();
    ASSERT_NE(nullptr, previous);
    previous->Apply();
    GeomObject* glow = app.m_pMainScene->GetGeomObject("Moon_glow_01");
    ASSERT_NE(nullptr, glow);

    DeviceStateCache& cache = *DeviceStateCache::Instance();
    const D3DXVECTOR3 eye(100, 50, 20), at(200, 50, 20), up(0, 0, 1);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A 90-degree field with aspect 1 is the view of one cube map face.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1, 1, 1000);
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, true, 64, 64, D3DFMT_A8R8G8B8));
    target.SetClearColor(D3DXCOLOR(0, 0, 0, 1));
    ASSERT_EQ(S_OK, target.BeginRender(true));
    // RenderDynamicEnvironment takes no arguments, so the test hands it the view and projection
    // through the state cache. They must be set before the call.
    cache.SetTransform(D3DTS_VIEW, view);
    cache.SetTransform(D3DTS_PROJECTION, projection);
    ASSERT_EQ(S_OK, device->BeginScene());
    app.RenderDynamicEnvironment();
    device->EndScene();
    target.EndRender();

    const SurfacePixels pixels = ReadTarget(device, target);
    ASSERT_FALSE(pixels.pixels.empty());
    EXPECT_EQ(kSkyRgb, pixels.RgbAt(32, 32));

    // The scene's queue was sorted by the distances from the view's place.
    const D3DXVECTOR3 between =
        D3DXVECTOR3(glow->world._41, glow->world._42, glow->world._43) - eye;
    // The key is compared by its size alone, so its sign does not matter here. Row 4 of the world
    // matrix holds the glow's position.
    EXPECT_NEAR(D3DXVec3Length(&between), std::fabs(glow->GetPart(0)->key), 0.01);

    EXPECT_EQ(previous, app.m_pMainScene->GetCurrentCamera());
    EXPECT_EQ(previous, g_CurrentCamera);
    // The planes are compared byte for byte, so the previous camera's own values must be back, not
    // merely close ones.
    EXPECT_EQ(0, std::memcmp(previous->frustumPlanes, g_FrustumPlanes, sizeof(g_FrustumPlanes)));
    EXPECT_EQ(DWORD(FALSE), cache.GetRenderState(D3DRS_FOGENABLE));
    EXPECT_EQ(FloatStateValue(0), cache.GetRenderState(D3DRS_FOGDENSITY));
}
