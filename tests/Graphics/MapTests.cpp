// Tests of the Map family without image loading: map ids, the slot table, address-mode
// decoding, the animated texture transform, frame animation and the environment map's
// coordinate source and matrices.
#include "GraphicsTest.h"

#include "Graphics/Map.h"
#include "ScenePack/Scene.pb.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Checks texture maps from their pack data to the values they hand the device. The plain tests
// call the id lookup, slot table, constructor and mip count directly, while the fixture adds a 4x4
// texture and a cube. There a map is loaded or given textures first, then its animation or the
// view transform is set, and Update rebuilds the texture matrix for comparison. The view transform
// lives in the state cache, outside the map, so the test that changes it puts the identity back.
class MapTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        ASSERT_EQ(D3D_OK,
                  D3DXCreateCubeTexture(device, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube));
    }
    void TearDown() override
    {
        if (cube)
            cube->Release();
        if (texture)
            texture->Release();
    }

    // (u, v) through the matrix as two-component coordinates are: (u, v, 1).
    static D3DXVECTOR2 Transform2(const D3DXMATRIX& m, float u, float v)
    {
        // The third value of the coordinate is 1, so the shift comes from the third row, not the
        // fourth. With _11 = 2 and _31 = 0.2, the point (1, 0) gets a u of 2.2.
        return D3DXVECTOR2(u * m._11 + v * m._21 + m._31, u * m._12 + v * m._22 + m._32);
    }

    IDirect3DTexture9* texture = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    TextureCache sceneTextures;
    TextureImageTable images;
};

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "element " << i;
}
} // namespace

TEST(MapIds, FollowThePackTypeNamesExactly)
{
    // Case, spaces and length must all match, and an unknown name gives 11. EnvAlpha gives 8, but
    // EnvironmentAlpha, the name of that slot and not its pack type, gives 11.
    const struct
    {
        const char* typeName;
        int id;
    } cases[] = {
        {"Diffuse", 0},
        {"Diffuse2", 1},
        {"Diffuse3", 2},
        {"Bump", 3},
        {"Environment", 4},
        {"Alpha", 5},
        {"Light", 6},
        {"DiffuseAlpha", 7},
        {"EnvAlpha", 8},
        {"Projection", 9},
        {"Specular", 10},
        {"diffuse", 11},
        {"Diffuse ", 11},
        {"", 11},
        {"EnvironmentAlpha", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.id, GetMapId(c.typeName)) << "'" << c.typeName << "'";
}

TEST(MapSlots, NameKindAndTypeOfEachSlot)
{
    // The type id is that of the map object made for the slot, not what GetMapId gives for the
    // name: Bump has id 3 but makes a map of type 0, and EnvAlpha has id 8 but makes one of type
    // 5.
    const struct
    {
        const char* name;
        const char* typeName;
        int typeId;
    } slots[kMapSlotCount] = {
        {"Diffuse", "Diffuse", 0},
        {"Diffuse2", "Diffuse2", 0},
        {"Diffuse3", "Diffuse3", 0},
        {"Bump", "Bump", 0},
        {"Environment", "Environment", 4},
        {"Alpha", "Alpha", 5},
        {"Light", "Light", 6},
        {"Diffuse", "DiffuseAlpha", 7},
        {"EnvironmentAlpha", "EnvAlpha", 5},
        {"Projection", nullptr, 9},
        {"Specular", nullptr, 4},
    };
    for (int slot = 0; slot < kMapSlotCount; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(slots[slot].name, kMapSlots[slot].name);
        EXPECT_STREQ(slots[slot].typeName, kMapSlots[slot].typeName);
        std::unique_ptr<Map> map = MakeSlotMap(slot);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(slots[slot].typeId, map->GetTypeId());
    }
    EXPECT_EQ(nullptr, MakeSlotMap(kMapSlotCount));
    EXPECT_EQ(nullptr, MakeSlotMap(-1));
    // The Bump slot is a plain diffuse map: its alpha is there but the effects never read it.
    std::unique_ptr<Map> bump = MakeSlotMap(3);
    ASSERT_NE(nullptr, dynamic_cast<DiffuseMap*>(bump.get()));
    EXPECT_EQ(255, static_cast<DiffuseMap&>(*bump).GetAlpha());
}

TEST(MapConstruction, DrawsSixRandomValuesInItsOwnOrder)
{
    // The first run records what rand will give; seeding again lets the constructor draw the same
    // sequence. The seventh value shows where the constructor stopped.
    std::srand(1234);
    int draws[7];
    for (int& d : draws)
        d = std::rand();
    std::srand(1234);
    DiffuseMap map;
    // Values 5, 8, 6, 9, 7 and 10 of the block, counting from 1, in drawing order.
    const int order[6] = {4, 7, 5, 8, 6, 9};
    for (int i = 0; i < 6; ++i)
    {
        // The block keeps floats as raw bits in integer elements, so the bytes are copied, not
        // converted. A draw of 100 is stored as about 3.05.
        float value;
        std::memcpy(&value, &map.secondaryBlock[order[i]], sizeof(value));
        EXPECT_FLOAT_EQ(draws[i] * 0.03051851f, value) << "draw " << i;
    }
    for (int untouched : {0, 1, 2, 3, 10})
        EXPECT_EQ(0u, map.secondaryBlock[untouched]);
    // Exactly six: the sequence goes on with the seventh value.
    EXPECT_EQ(draws[6], std::rand());
}

TEST(MapMipSkip, CountsTheHalvingsOfThePackWidth)
{
    // Counts the halvings of the pack width that stay at or above the loaded width: 1024 to 341
    // gives 1, since 512 is still wide enough and 256 is not. A loaded width above the pack's, a
    // loaded width of zero, or a pack width of zero or less gives 0.
    const struct
    {
        int32_t packWidth;
        UINT width;
        int32_t skip;
    } cases[] = {
        {1024, 1024, 0}, {1024, 512, 1}, {1024, 256, 2}, {1024, 341, 1}, {1024, 1, 10},
        {256, 1024, 0},  {0, 256, 0},    {1024, 0, 0},   {-8, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.skip, ComputeMipSkip(c.packWidth, c.width)) << c.packWidth << " to " << c.width;
}

TEST_F(MapTest, AddressModesAndTheRestOfThePackMapAreRead)
{
    // Bits 2 and 3 choose the u mode and bits 4 and 5 the v mode: 0 wrap, 1 mirror, 2 clamp, 3
    // border. 0x18 is binary 01 10 00, so u is clamp and v is mirror.
    const struct
    {
        int32_t addressModes;
        D3DTEXTUREADDRESS u, v;
    } cases[] = {
        {0x00, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
        {0x3C, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER},
        {0x04, D3DTADDRESS_MIRROR, D3DTADDRESS_WRAP},
        {0x20, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
        {0x18, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR},
        // Bits 0 and 1 belong to alpha making and combination, not to the address modes.
        {0x03, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.addressModes);
        ScenePack::TextureMap message;
        message.set_typename_("Diffuse");
        message.set_addressmodes(c.addressModes);
        message.set_texcoordchannel(2);
        DiffuseMap map;
        // The message names no image, so the settings are read but the map ends up without
        // textures.
        map.LoadTexture(message, images, device, sceneTextures);
        EXPECT_EQ(c.u, map.addressU);
        EXPECT_EQ(c.v, map.addressV);
        EXPECT_EQ(c.addressModes, map.addressModes);
        EXPECT_EQ(2u, map.GetTexCoordIndex());
        EXPECT_EQ("Unloaded", map.name);
        EXPECT_TRUE(map.changed);
        EXPECT_FALSE(map.HasTextures());
    }
}

TEST_F(MapTest, TransformAnimationMovesRotatesAndScalesTheCoordinates)
{
    DiffuseMap map;
    MapTransformParameters p;
    p.rotationSpeed = D3DX_PI / 4;
    p.centreU = 0.5f;
    p.centreV = 0.5f;
    p.scrollU = 0.1f;
    p.scrollV = 0.2f;
    p.scaleU = 2;
    p.scaleV = 1;
    // Without a frame there is nothing to move.
    map.SetTransformAnimation(p, 2.0f);
    map.changed = false;
    map.Update();
    EXPECT_FALSE(map.changed);
    EXPECT_EQ(D3DTTFF_DISABLE, map.GetTransformFlags());

    map.AddTexture(texture);
    // Set again now that the map has a frame. After 2 seconds a speed of pi/4 gives an angle of
    // pi/2, and scroll speeds of 0.1 and 0.2 give offsets of 0.2 and 0.4.
    map.SetTransformAnimation(p, 2.0f);
    map.Update();
    EXPECT_TRUE(map.changed);
    EXPECT_EQ(D3DTTFF_COUNT2, map.GetTransformFlags());
    const MapTransformState state = map.GetTransformState();
    EXPECT_NEAR(D3DX_PI / 2, state.angle, 1e-4f);
    EXPECT_NEAR(0.2f, state.offsetU, 1e-5f);
    EXPECT_NEAR(0.4f, state.offsetV, 1e-5f);

    // Scaled by (2, 1), turned a quarter about (0.5, 0.5), then moved by the scroll offset.
    const struct
    {
        // The point (1, 0) scales to (2, 0), which is (1.5, -0.5) from the centre. The quarter
        // turn makes that (0.5, 1.5), so the point is (1, 2), and the scroll takes it to (1.2,
        // 2.4).
        float u, v, expectedU, expectedV;
    } points[] = {{0, 0, 1.2f, 0.4f}, {1, 0, 1.2f, 2.4f}, {0, 1, 0.2f, 0.4f}};
    for (const auto& point : points)
    {
        const D3DXVECTOR2 moved = Transform2(map.textureMatrix, point.u, point.v);
        EXPECT_NEAR(point.expectedU, moved.x, 1e-4f) << point.u << ", " << point.v;
        EXPECT_NEAR(point.expectedV, moved.y, 1e-4f) << point.u << ", " << point.v;
    }

    // A new animation starts again from the identity.
    map.SetTransformAnimation(MapTransformParameters(), 0.0f);
    // Update is not called before this check, so SetTransformAnimation itself must reset the
    // matrix.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(identity, map.textureMatrix);
}

TEST_F(MapTest, FrameAnimationPicksTheFrameOfTheClockTime)
{
    IDirect3DBaseTexture9* second = cube;
    const struct
    {
        const char* name;
        float rate;
        float time;
        // -1 leaves the frame to the clock; 1 and 5 come back as the index unchanged, without
        // wrapping to the list.
        int32_t fixedFrame;
        // Time times rate is cut to a whole number and wrapped by the two frames: 1.6 seconds at
        // rate 2 is 3.2, so 3, which wraps to 1. Before the start, -1.2 is cut toward zero to -1,
        // and that index has no texture.
        int index;
        IDirect3DBaseTexture9* shown; // null: the first frame
        bool none;
    } cases[] = {
        {"start", 2, 0.0f, -1, 0, nullptr, false},
        {"just before the half second", 2, 0.49f, -1, 0, nullptr, false},
        {"half a second", 2, 0.5f, -1, 1, second, false},
        {"one second", 2, 1.0f, -1, 0, nullptr, false},
        {"one and a half", 2, 1.6f, -1, 1, second, false},
        {"no rate", 0, 1.6f, -1, 0, nullptr, false},
        {"a fixed frame", 2, 0.0f, 1, 1, second, false},
        {"a fixed frame outside the list", 2, 0.0f, 5, 5, nullptr, true},
        {"before the animation starts", 2, -0.6f, -1, -1, nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DiffuseMap map;
        map.AddTexture(texture);
        map.AddTexture(second);
        map.StartFrameAnimation(c.rate);
        map.SetFrameTime(-c.time);
        map.fixedFrame = c.fixedFrame;
        EXPECT_EQ(c.index, map.GetFrameIndex());
        IDirect3DBaseTexture9* expected = c.none ? nullptr : (c.shown ? c.shown : texture);
        EXPECT_EQ(expected, map.GetTexture());
    }
}

TEST_F(MapTest, EnvironmentMapSamplesByReflectionOnlyWithACube)
{
    EnvironmentMap map;
    ScenePack::TextureMap message;
    message.set_typename_("Environment");
    message.set_texcoordchannel(1);
    map.LoadTexture(message, images, device, sceneTextures);
    EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACENORMAL), map.GetTexCoordIndex());
    EXPECT_EQ(DWORD(D3DTTFF_COUNT2), map.GetTransformFlags());
    EXPECT_EQ(nullptr, map.GetTexture());
    map.AddTexture(texture);
    EXPECT_EQ(texture, map.GetTexture());
    map.Update();
    // Takes a normal's x and y from -1..1 to 0..1 with v turned over, so (0, 1) lands at (0.5, 0).
    // Generated coordinates have three components, which puts the shift in the fourth row.
    ExpectMatrixNear(D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1),
                     map.textureMatrix);

    map.SetCubeTexture(cube);
    EXPECT_EQ(DWORD(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR), map.GetTexCoordIndex());
    EXPECT_EQ(DWORD(D3DTTFF_COUNT3), map.GetTransformFlags());
    EXPECT_EQ(cube, map.GetTexture());
    // The camera's position plays no part: only its turn is undone.
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 5, 6, 7);
    cache->SetTransform(D3DTS_VIEW, view);
    map.changed = false;
    map.Update();
    EXPECT_TRUE(map.changed);
    // The shift by (5, 6, 7) leaves no trace. What remains swaps y and z, so a reflection vector
    // (1, 2, 3) becomes (1, 3, 2).
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1), map.textureMatrix);

    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, D3DX_PI / 2);
    cache->SetTransform(D3DTS_VIEW, turn);
    map.Update();
    D3DXMATRIX inverse, rotation, flip;
    D3DXMatrixRotationY(&inverse, -D3DX_PI / 2);
    D3DXMatrixRotationX(&rotation, -D3DX_PI / 2);
    D3DXMatrixScaling(&flip, 1, 1, -1);
    // Vectors are rows, so the leftmost matrix applies first: the view's turn is undone, then
    // comes a quarter turn about x, then z is mirrored.
    ExpectMatrixNear(inverse * rotation * flip, map.textureMatrix);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    cache->SetTransform(D3DTS_VIEW, identity);
}

TEST_F(MapTest, EnvironmentMapCopiesShareTheCube)
{
    // Release returns the count that is left, so the pair reads the reference count without
    // changing it.
    const ULONG before = (cube->AddRef(), cube->Release());
    {
        EnvironmentMap map;
        map.SetCubeTexture(cube);
        EnvironmentMap copy(map);
        EnvironmentMap assigned;
        assigned = copy;
        EXPECT_EQ(cube, assigned.cubeTexture);
        // The original, the copy and the assigned map hold one reference apiece, and leaving the
        // block must give back all three.
        EXPECT_EQ(before + 3, (cube->AddRef(), cube->Release()));
    }
    EXPECT_EQ(before, (cube->AddRef(), cube->Release()));
}
