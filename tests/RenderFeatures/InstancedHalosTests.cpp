// Tests of the light halos: the kinds names give, the kinds' tuning and the buffers filled from
// them, what leaves the scene, and the drawn glow with its size and its fade as the eye rises.
#include "RenderFeatures/InstancedHalos.h"

#include "CardsFixture.h"
#include "Utils/TuningTree.h"

#include <cmath>

namespace
{
using namespace CardsFixture;

// Follows light halos from object names to pixels on the screen. Each fixture test starts from
// this tuning text, places small named boxes in a scene and lets AddObjects turn the matching ones
// into groups with shared vertex and index buffers. Some tests then read those buffers or the
// changed scene, while others render and measure the middle of the picture. The tests that measure
// the glow write the halo texture before AddObjects.
const char* const kTuning = "Halo.sidewalk.color.r 1\n"
                            "Halo.sidewalk.color.g 0.5\n"
                            "Halo.sidewalk.color.b 0.999\n"
                            "Halo.sidewalk.color.a 1\n"
                            "Halo.sidewalk.size 4\n"
                            "Halo.sidewalk.shift 0.5\n"
                            "Halo.sidewalk.unityDistance 20\n"
                            "Halo.sidewalk.hideStartAngle 160\n"
                            "Halo.sidewalk.hideEndAngle 170\n"
                            "Halo.red.color.r 1\n"
                            "Halo.red.color.a 1\n"
                            "Halo.red.size 4\n"
                            "Halo.red.unityDistance 20\n"
                            "Halo.red.hideStartAngle 180\n"
                            "Halo.red.hideEndAngle 180\n"
                            "Fog.Mode 1\n";

class InstancedHalosTest : public CardsTest
{
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        ASSERT_TRUE(tuning->LoadControlText(kTuning));
        // The device's default density of 1 would fog a halo 40 away out of sight.
        cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.0f));
    }
    GeomObject* Place(const std::string& name, const D3DXVECTOR3& at)
    {
        // The box only gives the object a mesh; the world translation carries the place, which the
        // buffer test finds again in the vertices' x.
        GeomObject* object = AddBoxes(name, {BoxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})});
        object->world = Translation(at.x, at.y, at.z);
        return object;
    }

    // Declared before the halos, so it is destroyed after them.
    std::unique_ptr<TuningControl> tuning = std::make_unique<TuningControl>();
    InstancedHalos halos;
};

TEST(InstancedHalosKinds, TheKindIsTheTextBetweenThePrefixAndTheNumber)
{
    // The prefix must open the name, and the part after the last underscore must be digits alone.
    // So Halo_a_b_07 keeps the inner underscore in its kind, while 7x is refused.
    const struct
    {
        const char* name;
        const char* kind; // null: no halo
    } cases[] = {{"Halo_sidewalk_03", "sidewalk"}, {"Halo_a_b_07", "a_b"},
                 {"Halo_lamp_7x", nullptr},        {"Halo_lamp", nullptr},
                 {"MyHalo_red_1", nullptr},        {"Halo_red_12", "red"}};
    for (const auto& c : cases)
    {
        std::string kind;
        EXPECT_EQ(c.kind != nullptr, InstancedHalos::ParseKind("Halo", c.name, &kind)) << c.name;
        // A null kind must not reach the comparison below, which reads it as text.
        if (c.kind)
        {
            EXPECT_EQ(c.kind, kind) << c.name;
        }
    }
}

TEST_F(InstancedHalosTest, ReadsEachKindsKeysAndFillsTheBuffersInKindOrder)
{
    Place("Halo_sidewalk_01", {1, 2, 3});
    Place("Halo_red_01", {4, 5, 6});
    Place("Halo_park_01", {7, 8, 9});
    halos.AddObjects(*scene, *tuning, "Halo");

    ASSERT_EQ(3u, halos.GetHaloCount());
    const HaloGroup& sidewalk = halos.GetGroups().at("sidewalk");
    // The hide angles are kept as the cosine of 180 degrees minus the angle: 160 gives cos 20 =
    // 0.93969 and 170 gives cos 10 = 0.98481. An angle of 180 gives 1, as the red kind shows.
    EXPECT_NEAR(0.93969f, sidewalk.cosHideStart, 1e-5f);
    EXPECT_NEAR(0.98481f, sidewalk.cosHideEnd, 1e-5f);
    EXPECT_EQ(4.0f, sidewalk.size);
    EXPECT_EQ(0.5f, sidewalk.shift);
    EXPECT_EQ(20.0f, sidewalk.unityDistance);
    EXPECT_FLOAT_EQ(1.0f, halos.GetGroups().at("red").cosHideStart);
    EXPECT_FLOAT_EQ(1.0f, halos.GetGroups().at("red").cosHideEnd);
    // A kind without keys gets them, at 0: an invisible halo.
    EXPECT_TRUE(tuning->Exists("Halo.park.hideEndAngle"));
    EXPECT_EQ(0.0f, halos.GetGroups().at("park").size);
    EXPECT_EQ(1.0f, halos.GetCardEffect().GetFogMode());

    ASSERT_TRUE(halos.GetVertexBuffer());
    EXPECT_EQ(44u, halos.GetVertexBuffer()->GetElementSize());
    EXPECT_EQ(InstancedHalos::kFvf, halos.GetVertexBuffer()->GetFormat());
    // Four vertices of 44 bytes make 176 a halo, and six 32-bit indices make 24.
    ASSERT_EQ(3u * 176, halos.GetVertexBuffer()->GetSize());
    ASSERT_EQ(3u * 24, halos.GetIndexBuffer()->GetSize());
    const HaloVertex* vertices =
        reinterpret_cast<const HaloVertex*>(halos.GetVertexBuffer()->GetData(false));
    // "park" < "red" < "sidewalk".
    const float xs[3] = {7, 4, 1};
    // Channels are rounded, not cut off: green 0.5 is 127.5 and becomes 80 hex, blue 0.999 becomes
    // FF. The red kind has no green or blue key, so both are 0.
    const D3DCOLOR colours[3] = {0x00000000, 0xFFFF0000, 0xFFFF80FF};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(xs[i / 4], vertices[i].x);
        EXPECT_EQ(colours[i / 4], vertices[i].colour);
        EXPECT_EQ(corners[i % 4][0], vertices[i].u);
        EXPECT_EQ(corners[i % 4][1], vertices[i].v);
    }
    EXPECT_EQ(sidewalk.cosHideEnd, vertices[8].cosHideEnd);
    EXPECT_EQ(20.0f, vertices[11].unityDistance);
    const uint32_t* indices =
        reinterpret_cast<const uint32_t*>(halos.GetIndexBuffer()->GetData(false));
    // The second quad's indices start at 6 and are offset by its first vertex, 4: the pattern 0 3
    // 1, 1 3 2 becomes 4 7 5, 5 7 6.
    const uint32_t second[6] = {4, 7, 5, 5, 7, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(second[i], indices[6 + i]) << i;
}

TEST_F(InstancedHalosTest, HaloObjectsLeaveTheSceneTheirChildrenGoToTheRootHidden)
{
    GeomObject* halo = Place("Halo_sidewalk_01", {0, 0, 0});
    GeomObject* flare = Place("Flare", {0, 0, 0});
    Object::AddChild(halo, flare);
    // Has the prefix but no number, so it is no halo and must stay in the scene.
    GeomObject* lamp = Place("Halo_lamp", {0, 0, 0});
    halos.AddObjects(*scene, *tuning, "Halo");

    EXPECT_EQ(nullptr, scene->GetObject("Halo_sidewalk_01", ObjectType::Object));
    EXPECT_EQ(scene->GetRoot(), flare->parent);
    EXPECT_FALSE(flare->IsVisible());
    EXPECT_EQ(lamp, scene->GetGeomObject("Halo_lamp"));
    EXPECT_EQ(1u, halos.GetHaloCount());
}

TEST_F(InstancedHalosTest, WithoutHalosNoBuffersAreMadeAndNothingIsDrawn)
{
    halos.AddObjects(*scene, *tuning, "Halo");
    EXPECT_FALSE(halos.GetVertexBuffer());
    LookFrom({0, -10, 0});
    const uint64_t draws = cache->GetStatistics().drawCalls;
    DrawFrame([&] { halos.Render(*camera); });
    EXPECT_EQ(draws, cache->GetStatistics().drawCalls);
}

// One halo at the origin seen from 40 away (twice its unity distance: full size) at a rising
// angle above its horizon: the sidewalk kind fades between 70 and 80 degrees, the red one never.
TEST_F(InstancedHalosTest, TheGlowFadesAsTheEyeRisesAboveTheHalo)
{
    WriteHaloTexture();
    const struct
    {
        const char* kind;
        float elevation; // degrees above the halo's horizon
        // The fade is linear in the cosine, not in the angle. At 75 degrees it is (0.98481 - cos
        // 15) / (0.98481 - 0.93969) = 0.41853, where halfway between the angles would suggest 0.5.
        float factor;
    } cases[] = {
        {"sidewalk", 0, 1}, {"sidewalk", 75, 0.41853f}, {"sidewalk", 85, 0}, {"red", 75, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.elevation));
        // A new scene for each case, so that one halo alone is drawn.
        scene = std::make_unique<Scene>(device);
        Place(std::string("Halo_") + c.kind + "_01", {0, 0, 0});
        InstancedHalos own;
        own.AddObjects(*scene, *tuning, "Halo");
        ASSERT_NE(nullptr, own.GetHaloTexture());
        const float a = c.elevation * 0.017453292f;
        // The eye moves on a circle of radius 40, so the distance, and with it the size, stays the
        // same while the angle changes.
        LookFrom({0, -40 * std::cos(a), 40 * std::sin(a)});
        const uint64_t draws = cache->GetStatistics().drawCalls;
        const D3DCOLOR centre = Centre(DrawFrame([&] { own.Render(*camera); }));
        // The draw call is issued even when the halo has faded to nothing.
        EXPECT_EQ(draws + 1, cache->GetStatistics().drawCalls);
        // Both kinds have red at 1 and the texture is white over black, so this channel shows the
        // fade factor directly.
        const float red = float((centre >> 16) & 0xFF);
        EXPECT_NEAR(255 * c.factor, red, 4) << std::hex << centre << NewLog();
    }
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
}

// A halo nearer than its unity distance is drawn smaller: at 10 of 20 half its size.
TEST_F(InstancedHalosTest, AHaloNearerThanItsUnityDistanceIsDrawnSmaller)
{
    WriteHaloTexture();
    Place("Halo_red_01", {0, 0, 0});
    halos.AddObjects(*scene, *tuning, "Halo");
    const auto width = [this](float distance)
    {
        LookFrom({0, -distance, 0});
        const SurfacePixels pixels = DrawFrame([&] { halos.Render(*camera); });
        int lit = 0;
        // Counts the pixels of the middle row that are brighter than half red.
        for (UINT x = 0; x < pixels.width; ++x)
            lit += (pixels.RgbAt(x, pixels.height / 2) >> 16) > 128;
        return lit;
    };
    // Full size 4 at 40 covers 4 / 80 of the width; half size at 10 covers 2 / 20 (shift 0).
    EXPECT_NEAR(256 * 4 / 80.0, width(40), 2);
    // At full size the halo would cover 4 / 20 of the width, about 51 pixels; shrunk by 10 / 20 it
    // covers about 26.
    EXPECT_NEAR(256 * 2 / 20.0, width(10), 2);
}
} // namespace
