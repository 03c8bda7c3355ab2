// Tests of the impostor groups: the grouping of the matching objects' meshes by material with
// the offsets of their indices, the card offsets from the objects' scale, what stays in the
// scene, and the drawn cards with the variables their effect gets.
#include "RenderFeatures/InstancedImpostors.h"

#include "CardsFixture.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/Mesh.h"

#include <cstring>

namespace
{
using namespace CardsFixture;

// Each test has a fixture of its own, so its impostors begin without groups. The helpers fill the
// scene first; AddObjects then turns the matching objects into groups, whose buffers the tests
// read back as typed arrays.
class InstancedImpostorsTest : public CardsTest
{
protected:
    // The scene takes the material and the tests never delete it. The alpha reference of 90 is
    // there to be found again in the group.
    Material* AddMaterial(const std::string& name)
    {
        Material* material = new Material();
        material->name = name;
        material->alphaReference = 90;
        scene->AddMaterial(material);
        return material;
    }
    // Gives the object one box from -1 to 1 for each name in the list, so {"Bark", "Leaf"} makes
    // two meshes. Local and world are both set by hand, since nothing here derives one from the
    // other.
    GeomObject* Place(const std::string& name, const D3DXMATRIX& local,
                      const std::vector<std::string>& materials)
    {
        std::vector<ScenePack::Mesh> meshes;
        for (const std::string& material : materials)
            meshes.push_back(BoxMesh({-1, -1, -1}, {1, 1, 1}, material));
        GeomObject* object = AddBoxes(name, meshes);
        object->local = local;
        object->world = local;
        return object;
    }
    static const ImpostorVertex* Vertices(ImpostorGroup& group)
    {
        return reinterpret_cast<const ImpostorVertex*>(group.GetVertexBuffer()->GetData(false));
    }
    static const uint32_t* Indices(ImpostorGroup& group)
    {
        return reinterpret_cast<const uint32_t*>(group.GetIndexBuffer()->GetData(false));
    }

    InstancedImpostors impostors;
};

TEST_F(InstancedImpostorsTest, GroupsTheMeshesByMaterialWithLaterInstancesIndexedAfterEarlierOnes)
{
    Material* bark = AddMaterial("Bark");
    AddMaterial("Leaf");
    Place("Tree_01_Imposter", Translation(10, 0, 0), {"Bark"});
    Place("Tree_02_Imposter", Translation(20, 0, 5), {"Bark", "Leaf"});
    // The meshes number their vertices as they like: a box that stays tells how.
    const Mesh& box = *Place("Box", Translation(0, 0, 0), {"Bark"})->GetMesh(0);
    std::vector<ImpostorInstance::SourceVertex> corners(8);
    // A source vertex is 20 bytes: three floats of position and two of texture coordinates.
    box.CopyVerticesAsFVF(corners.data(), 8 * 20, D3DFVF_XYZ | D3DFVF_TEX1);
    impostors.AddObjects(*scene, ".*Imposter");

    std::vector<ImpostorGroup>& groups = impostors.GetGroups();
    ASSERT_EQ(2u, groups.size());
    ImpostorGroup& barkGroup = groups[0];
    // Two Bark boxes of 8 vertices and 36 indices each give 16 and 72; the Leaf group holds one
    // box.
    EXPECT_EQ(16u, barkGroup.GetVertexCount());
    EXPECT_EQ(72u, barkGroup.GetIndexCount());
    EXPECT_EQ(8u, groups[1].GetVertexCount());
    EXPECT_EQ(36u, groups[1].GetIndexCount());
    EXPECT_EQ(bark->alphaReference, barkGroup.GetAlphaRef());
    EXPECT_EQ(D3DFMT_INDEX32, barkGroup.GetIndexBuffer()->GetFormat());
    EXPECT_EQ(28u, barkGroup.GetVertexBuffer()->GetElementSize());
    for (int i = 0; i < 36; ++i)
    {
        // The second tree's 36 indices are raised by the 8 vertices before them: a corner 3
        // becomes 11. Leaf starts again at 0, because the offset counts within a group.
        const uint32_t index = (*box.indexData)[i];
        EXPECT_EQ(index, Indices(barkGroup)[i]) << i;
        EXPECT_EQ(index + 8u, Indices(barkGroup)[36 + i]) << i;
        EXPECT_EQ(index, Indices(groups[1])[i]) << i;
    }
    // Every vertex carries its instance's world position; u numbers the box's corners.
    const ImpostorVertex* vertices = Vertices(barkGroup);
    for (int i = 0; i < 16; ++i)
    {
        // Vertices 0 to 7 belong to the tree at (10, 0, 0), 8 to 15 to the one at (20, 0, 5).
        // Without scale, the offset across is the corner's own x.
        EXPECT_EQ(i < 8 ? 10.0f : 20.0f, vertices[i].x) << i;
        EXPECT_EQ(i < 8 ? 0.0f : 5.0f, vertices[i].z) << i;
        EXPECT_EQ(corners[i % 8].u, vertices[i].u) << i;
        EXPECT_EQ(corners[i % 8].x, vertices[i].across) << i;
    }
    ASSERT_EQ(2u, impostors.GetEffects().size());
    EXPECT_EQ(&groups[1].GetCardEffect().GetEffect(), impostors.GetEffects()[1]);
}

// A corner at (-1, -1, 1) must give across = 2 x -1 = -2 and up = 3 x 1 = 3. The y scale of 5 and
// the turn by 0.7 must leave no trace.
TEST_F(InstancedImpostorsTest, CardOffsetsTakeTheLocalXAndZScaleAndNothingElse)
{
    AddMaterial("Bark");
    D3DXMATRIX scale, rotation, translation;
    D3DXMatrixScaling(&scale, 2, 5, 3);
    D3DXMatrixRotationZ(&rotation, 0.7f);
    D3DXMatrixTranslation(&translation, 4, 6, 8);
    // With row vectors the scale is applied first, then the turn, then the move, so the
    // translation stays (4, 6, 8).
    Place("Tree_01_Imposter", scale * rotation * translation, {"Bark"});
    impostors.AddObjects(*scene, ".*Imposter");

    ASSERT_EQ(1u, impostors.GetGroups().size());
    const ImpostorVertex* vertices = Vertices(impostors.GetGroups()[0]);
    const Mesh& box = *Place("Box", Translation(0, 0, 0), {"Bark"})->GetMesh(0);
    std::vector<ImpostorInstance::SourceVertex> corners(8);
    box.CopyVerticesAsFVF(corners.data(), 8 * 20, D3DFVF_XYZ | D3DFVF_TEX1);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(2 * corners[i].x, vertices[i].across, 1e-5f);
        EXPECT_NEAR(3 * corners[i].z, vertices[i].up, 1e-5f);
        ExpectVectorNear({4, 6, 8}, {vertices[i].x, vertices[i].y, vertices[i].z}, "position");
    }
}

TEST_F(InstancedImpostorsTest, MatchedObjectsLeaveTheSceneTheirChildrenGoToTheRootHidden)
{
    AddMaterial("Bark");
    GeomObject* tree = Place("Tree_01_Imposter", Translation(0, 0, 0), {"Bark"});
    GeomObject* nest = Place("Nest", Translation(0, 0, 0), {"Bark"});
    Object::AddChild(tree, nest);
    GeomObject* empty = AddBoxes("Empty_Imposter", {});
    // The pattern has to match the whole name: this one goes on after "Imposter", so the object
    // stays.
    GeomObject* other = Place("Tree_01_Imposter_Base", Translation(0, 0, 0), {"Bark"});
    impostors.AddObjects(*scene, ".*Imposter");

    EXPECT_EQ(nullptr, scene->GetObject("Tree_01_Imposter", ObjectType::Object));
    // The nest's own name does not match; it is moved and hidden only because its parent became a
    // card.
    EXPECT_EQ(scene->GetRoot(), nest->parent);
    EXPECT_FALSE(nest->IsVisible());
    // No meshes, no card: the object stays, hidden.
    EXPECT_EQ(empty, scene->GetGeomObject("Empty_Imposter"));
    EXPECT_FALSE(empty->IsVisible());
    EXPECT_EQ(other, scene->GetGeomObject("Tree_01_Imposter_Base"));
    EXPECT_TRUE(other->IsVisible());
    EXPECT_EQ(1u, impostors.GetGroups().size());
}

TEST_F(InstancedImpostorsTest, NoMatchMakesNoGroupAndDrawsNothing)
{
    AddMaterial("Bark");
    Place("Tree_01", Translation(0, 0, 0), {"Bark"});
    impostors.AddObjects(*scene, ".*Imposter");
    EXPECT_TRUE(impostors.GetGroups().empty());
    EXPECT_TRUE(impostors.GetEffects().empty());
}

// A card 2 wide at the origin, seen from 10 away: the texture where the card stands (whichever
// side the eye is on), the clear colour beside it, one draw, and the variables of the draw.
TEST_F(InstancedImpostorsTest, DrawsEveryCardOfAGroupFacingTheEyeInOneDraw)
{
    Material* bark = AddMaterial("Bark");
    Place("Tree_01_Imposter", Translation(0, 0, 0), {"Bark"});
    bark->GetMap(kMapDiffuse)->textures.push_back(SolidTexture(0xFFC86432));
    bark->technique.GetMaps().SetPresent(kMapDiffuse, true);
    impostors.AddObjects(*scene, ".*Imposter");
    impostors.SetFogMode(1);
    ASSERT_EQ(1u, impostors.GetGroups().size());
    ImpostorGroup& group = impostors.GetGroups()[0];
    // The colour has a different value in each channel, to be told apart in the effect's variable.
    // A density of 0 makes the exponential factor e^0 = 1, so the card's pixels keep their texture
    // colour.
    cache->SetRenderState(D3DRS_FOGCOLOR, 0x00FF8000);
    cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.0f));

    // The two eyes are a quarter turn apart: a card fixed to face one would be edge-on to the
    // other.
    for (const D3DXVECTOR3& eye : {D3DXVECTOR3(0, -10, 0), D3DXVECTOR3(10, 0, 0)})
    {
        SCOPED_TRACE(eye.x);
        LookFrom(eye);
        const uint64_t draws = cache->GetStatistics().drawCalls;
        const SurfacePixels pixels = DrawFrame([&] { group.Render(*camera); }, 0xFF0000FF);
        EXPECT_EQ(draws + 1, cache->GetStatistics().drawCalls);
        EXPECT_TRUE(NearRgb(Centre(pixels), 0xC86432)) << std::hex << Centre(pixels) << NewLog();
        EXPECT_EQ(0x0000FFu, pixels.RgbAt(pixels.width / 4, pixels.height / 2));
    }
    // The pool brings the cards back after a device reset.
    ASSERT_EQ(D3D_OK, ResetDevice());
    // A reset puts the render states back to their defaults, so the fog is set again. The camera
    // still looks from (10, 0, 0), the loop's last eye.
    cache->SetRenderState(D3DRS_FOGCOLOR, 0x00FF8000);
    cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.0f));
    EXPECT_TRUE(NearRgb(Centre(DrawFrame([&] { group.Render(*camera); })), 0xC86432));
    Technique* technique = group.GetCardEffect().GetTechnique();
    ASSERT_NE(nullptr, technique);
    const D3DXVECTOR4 fogColour = technique->FindVariable("FogColor")->vector;
    EXPECT_EQ(1.0f, fogColour.x);
    // Green 0x80 is 128 / 255 = 0.50196. The state's alpha byte is 0, yet w comes out as 1.
    EXPECT_NEAR(0.50196f, fogColour.y, 1e-5f);
    EXPECT_EQ(0.0f, fogColour.z);
    EXPECT_EQ(1.0f, fogColour.w);
    EXPECT_EQ(D3DXVECTOR4(1, 0, 0, 0), technique->FindVariable("FogParams")->vector);
    EXPECT_EQ(D3DXVECTOR4(10, 0, 0, 1), technique->FindVariable("EyePosition")->vector);
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
}

TEST_F(InstancedImpostorsTest, WithoutTheEffectEveryDrawLogsTheFourVariables)
{
    // Replaces the fixture's effect files before AddObjects. The group is still made and drawn;
    // the missing variables show only in the log.
    effects = std::make_unique<MaterialEffectFiles>();
    AddMaterial("Bark");
    Place("Tree_01_Imposter", Translation(0, 0, 0), {"Bark"});
    impostors.AddObjects(*scene, ".*Imposter");
    ASSERT_EQ(1u, impostors.GetGroups().size());
    LookFrom({0, -10, 0});
    DrawFrame([&] { impostors.GetGroups()[0].Render(*camera); });
    for (const char* name : {"Diffuse", "ViewMatrix", "ProjectionMatrix", "EyePosition"})
        EXPECT_NE(std::string::npos,
                  NewLog().find(std::string("Error: Can't find variable \"") + name + "\""))
            << name;
}
} // namespace
