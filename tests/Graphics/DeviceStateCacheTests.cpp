// Tests of the device-state cache on the real device: the defaults, the skipping of unchanged
// values, push/pop, transforms and clip plane 0. A value written to the device behind the
// cache's back shows whether the cache sent anything.
#include "GraphicsTest.h"

#include <d3dx9.h>

namespace
{
class StateCacheTest : public GraphicsTest
{
protected:
    // Reads the device directly, past the cache, so a test can tell what was really sent from what
    // the cache believes.
    DWORD DeviceStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
    {
        // If the device call fails, this marker stays in place and the comparison fails visibly,
        // which a zero might not do, as zero is a legal value of many states.
        DWORD value = 0xDEADBEEF;
        device->GetTextureStageState(stage, type, &value);
        return value;
    }
    DWORD DeviceSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
    {
        DWORD value = 0xDEADBEEF;
        device->GetSamplerState(sampler, type, &value);
        return value;
    }
};

// One state of each of the three kinds, set through the cache or behind its back.
struct StateKind
{
    const char* name;
    // Function pointers let one test body run over the three kinds. The lambdas in the table
    // capture nothing, so they convert to them.
    void (*setCached)(DeviceStateCache*, DWORD);
    void (*setDevice)(IDirect3DDevice9*, DWORD);
    DWORD (*getDevice)(IDirect3DDevice9*);
    // Must be the value that both cache and device hold after a reset, and otherValue must differ
    // from it. The tests rely on this to tell a sent value from a skipped one.
    DWORD defaultValue;
    DWORD otherValue;
};

// The stage and sampler entries use stage 3 and sampler 7, so a cache that handled only index 0
// would not pass.
const StateKind kStateKinds[] = {
    {"render state", [](DeviceStateCache* c, DWORD v) { c->SetRenderState(D3DRS_ZENABLE, v); },
     [](IDirect3DDevice9* d, DWORD v) { d->SetRenderState(D3DRS_ZENABLE, v); },
     [](IDirect3DDevice9* d)
     {
         DWORD v = 0;
         d->GetRenderState(D3DRS_ZENABLE, &v);
         return v;
     },
     D3DZB_TRUE, D3DZB_FALSE},
    {"texture-stage state",
     [](DeviceStateCache* c, DWORD v) { c->SetTextureStageState(3, D3DTSS_COLORARG1, v); },
     [](IDirect3DDevice9* d, DWORD v) { d->SetTextureStageState(3, D3DTSS_COLORARG1, v); },
     [](IDirect3DDevice9* d)
     {
         DWORD v = 0;
         d->GetTextureStageState(3, D3DTSS_COLORARG1, &v);
         return v;
     },
     D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {"sampler state",
     [](DeviceStateCache* c, DWORD v) { c->SetSamplerState(7, D3DSAMP_ADDRESSV, v); },
     [](IDirect3DDevice9* d, DWORD v) { d->SetSamplerState(7, D3DSAMP_ADDRESSV, v); },
     [](IDirect3DDevice9* d)
     {
         DWORD v = 0;
         d->GetSamplerState(7, D3DSAMP_ADDRESSV, &v);
         return v;
     },
     D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
};

// Listed by name because the numbers of the texture-stage types have gaps. The sampler types run
// without gaps, so the test below simply counts through them.
const DWORD kStageTypes[] = {D3DTSS_COLOROP,        D3DTSS_COLORARG1,
                             D3DTSS_COLORARG2,      D3DTSS_ALPHAOP,
                             D3DTSS_ALPHAARG1,      D3DTSS_ALPHAARG2,
                             D3DTSS_BUMPENVMAT00,   D3DTSS_BUMPENVMAT01,
                             D3DTSS_BUMPENVMAT10,   D3DTSS_BUMPENVMAT11,
                             D3DTSS_TEXCOORDINDEX,  D3DTSS_BUMPENVLSCALE,
                             D3DTSS_BUMPENVLOFFSET, D3DTSS_TEXTURETRANSFORMFLAGS,
                             D3DTSS_COLORARG0,      D3DTSS_ALPHAARG0,
                             D3DTSS_RESULTARG};
} // namespace

TEST_F(StateCacheTest, DefaultsMatchTheDeviceAfterAReset)
{
    // Every state of the table that the device can report must agree with it.
    for (unsigned state = 0; state < DeviceStateCache::kRenderStates; ++state)
    {
        DWORD value = 0;
        if (FAILED(device->GetRenderState(D3DRENDERSTATETYPE(state), &value)))
            continue;
        // 164 is no Direct3D 9 state; Wine starts the point-size limit at its cap, not 64.
        if (state == 164 || state == D3DRS_POINTSIZE_MAX)
            continue;
        // States for which the device returns an error were skipped above, so the loop can run
        // over the whole table, including numbers that name no render state.
        EXPECT_EQ(value, cache->GetRenderState(D3DRENDERSTATETYPE(state)))
            << "render state " << state;
    }
    // Looking at one stage would not do, because defaults differ between stages: the colour
    // operation is modulate on stage 0 and disable on the others, and the texture-coordinate index
    // equals the stage number.
    for (DWORD stage = 0; stage < DeviceStateCache::kStages; ++stage)
        for (DWORD type : kStageTypes)
        {
            EXPECT_EQ(DeviceStageState(stage, D3DTEXTURESTAGESTATETYPE(type)),
                      cache->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type)))
                << "stage " << stage << " type " << type;
        }
    for (DWORD sampler = 0; sampler < DeviceStateCache::kSamplers; ++sampler)
        for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_DMAPOFFSET; ++type)
            EXPECT_EQ(DeviceSamplerState(sampler, D3DSAMPLERSTATETYPE(type)),
                      cache->GetSamplerState(sampler, D3DSAMPLERSTATETYPE(type)))
                << "sampler " << sampler << " type " << type;
}

TEST_F(StateCacheTest, AnUnchangedValueIsNeitherSentNorRecorded)
{
    for (const StateKind& kind : kStateKinds)
    {
        SCOPED_TRACE(kind.name);
        kind.setDevice(device, kind.otherValue); // the device now disagrees with the cache
        cache->PushStates();
        // The cache still holds defaultValue, so it sees no change and sends nothing. Had it sent
        // the value, the otherValue planted on the device would be gone.
        kind.setCached(cache, kind.defaultValue);
        EXPECT_EQ(kind.otherValue, kind.getDevice(device)) << "sent although unchanged";
        // The pop has nothing to undo. A recorded entry that was written back would replace the
        // planted otherValue with the default.
        cache->PopStates();
        EXPECT_EQ(kind.otherValue, kind.getDevice(device)) << "recorded although unchanged";

        kind.setCached(cache, kind.otherValue);
        EXPECT_EQ(kind.otherValue, kind.getDevice(device));
        kind.setDevice(device, kind.defaultValue);
        // Leaves the cache and the device both at the default, which the next test run on this
        // state expects to start from.
        kind.setCached(cache, kind.defaultValue);
        EXPECT_EQ(kind.defaultValue, kind.getDevice(device)) << "a change was not sent";
    }
}

TEST_F(StateCacheTest, PopRestoresEveryKindToItsValueAtThePush)
{
    for (const StateKind& kind : kStateKinds)
    {
        SCOPED_TRACE(kind.name);
        cache->PushStates();
        // The state changes three times within one level and ends at otherValue. A single pop must
        // lead back to the value at the push, whatever came in between.
        kind.setCached(cache, kind.otherValue);
        kind.setCached(cache, kind.defaultValue);
        kind.setCached(cache, kind.otherValue);
        cache->PopStates();
        EXPECT_EQ(kind.defaultValue, kind.getDevice(device));
        // The level counts the open pushes, so it is zero again once push and pop are balanced.
        EXPECT_EQ(0u, cache->GetLevel());
    }
}

TEST_F(StateCacheTest, PopDoesNotResendAStateThatIsBackAtItsOldValue)
{
    for (const StateKind& kind : kStateKinds)
    {
        SCOPED_TRACE(kind.name);
        cache->PushStates();
        kind.setCached(cache, kind.otherValue);
        kind.setCached(cache, kind.defaultValue);
        // The cache is back at the default by now, and only the device is changed. If the pop sent
        // the old value without comparing it to the current one, this otherValue would be
        // overwritten.
        kind.setDevice(device, kind.otherValue);
        cache->PopStates();
        EXPECT_EQ(kind.otherValue, kind.getDevice(device));
        // The device is put right directly, because the cache already holds the default and would
        // skip the same value.
        kind.setDevice(device, kind.defaultValue);
    }
}

TEST_F(StateCacheTest, NestedLevelsRestoreTheirOwnStartValues)
{
    // The reference value goes from 0 to 10 in the outer level and from 10 to 20 in the inner one.
    // The first pop must therefore give 10 and the second 0, on the device as well as in the
    // cache.
    cache->PushStates();
    cache->SetRenderState(D3DRS_ALPHAREF, 10);
    cache->PushStates();
    cache->SetRenderState(D3DRS_ALPHAREF, 20);
    // This state is changed in the inner level alone, so the first pop already brings it back to
    // stage 0's default, modulate.
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    cache->PopStates();
    EXPECT_EQ(10u, DeviceRenderState(D3DRS_ALPHAREF));
    EXPECT_EQ(10u, cache->GetRenderState(D3DRS_ALPHAREF));
    EXPECT_EQ(DWORD(D3DTOP_MODULATE), cache->GetTextureStageState(0, D3DTSS_COLOROP));
    cache->PopStates();
    EXPECT_EQ(0u, DeviceRenderState(D3DRS_ALPHAREF));
    EXPECT_EQ(0u, cache->GetRenderState(D3DRS_ALPHAREF));
}

TEST_F(StateCacheTest, ChangesOutsideAnyPushAreKept)
{
    // No level is open here, so there is no entry by which a later pop could undo the change. The
    // pop below takes back only the lighting change made after the push.
    cache->SetRenderState(D3DRS_FOGENABLE, TRUE);
    cache->PushStates();
    cache->SetRenderState(D3DRS_LIGHTING, FALSE);
    cache->PopStates();
    EXPECT_EQ(DWORD(TRUE), DeviceRenderState(D3DRS_FOGENABLE));
    EXPECT_EQ(DWORD(TRUE), DeviceRenderState(D3DRS_LIGHTING));
}

TEST_F(StateCacheTest, AResetBringsTheCacheBackToTheDefaults)
{
    // Render states are DWORDs, and the fog distances are passed as the bit pattern of a float,
    // not as a converted number. The 5.0 is a value that the reset must make the cache forget.
    cache->SetRenderState(D3DRS_FOGEND, FloatBits(5.0f));
    ASSERT_EQ(D3D_OK, ResetDevice());

    // The device gets 2.0 behind the cache's back. If the cache has returned to 1.0, setting 1.0
    // is skipped and 2.0 stays; a cache still at 5.0 would send it.
    device->SetRenderState(D3DRS_FOGEND, FloatBits(2.0f));
    cache->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    EXPECT_EQ(FloatBits(2.0f), DeviceRenderState(D3DRS_FOGEND)) << "1.0 is the default";
    // Fog start defaults to 0, so the same 1.0 is a real change here and must reach the device.
    // This shows that the cache still sends after a reset.
    cache->SetRenderState(D3DRS_FOGSTART, FloatBits(1.0f));
    EXPECT_EQ(FloatBits(1.0f), DeviceRenderState(D3DRS_FOGSTART));
}

TEST_F(StateCacheTest, TransformsAreCachedPerTypeWithOneSpareSlot)
{
    D3DXMATRIX view, texture3, spareA, spareB, onDevice;
    D3DXMatrixTranslation(&view, 1.0f, 2.0f, 3.0f);
    D3DXMatrixScaling(&texture3, 2.0f, 2.0f, 2.0f);
    D3DXMatrixRotationZ(&spareA, 0.5f);
    D3DXMatrixRotationX(&spareB, 0.25f);
    cache->SetTransform(D3DTS_VIEW, view);
    cache->SetTransform(D3DTS_TEXTURE3, texture3);
    // These two types have no slots of their own. The second overwrites the first in the spare
    // slot, which is why asking for matrix 5 below returns the one set for matrix 9.
    cache->SetTransform(D3DTS_WORLDMATRIX(5), spareA);
    cache->SetTransform(D3DTS_WORLDMATRIX(9), spareB);

    EXPECT_EQ(view, cache->GetTransform(D3DTS_VIEW));
    EXPECT_EQ(texture3, cache->GetTransform(D3DTS_TEXTURE3));
    EXPECT_EQ(spareB, cache->GetTransform(D3DTS_WORLDMATRIX(5))) << "types outside share a slot";
    // Confirms that the matrix was passed on to the device and not merely stored.
    device->GetTransform(D3DTS_TEXTURE3, &onDevice);
    EXPECT_EQ(texture3, onDevice);
}

namespace
{
// The device's clip plane 0 applied to a point (x, y, z, w).
float PlaneAt(const float plane[4], const D3DXVECTOR4& point)
{
    // The result is zero on the plane, and its sign tells the side. Direct3D keeps the points
    // where it is not negative. The w term counts in full, as clip-space points generally have a w
    // other than 1.
    return plane[0] * point.x + plane[1] * point.y + plane[2] * point.z + plane[3] * point.w;
}
} // namespace

TEST_F(StateCacheTest, ClipPlaneFollowsThePipelineInUse)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1.0f, 100.0f);
    // Both matrices matter because the clip-space form of the plane is derived from view times
    // projection.
    cache->SetTransform(D3DTS_VIEW, view);
    cache->SetTransform(D3DTS_PROJECTION, projection);
    // The plane equation is y - 2 = 0, so points above y = 2 give positive values.
    const D3DXPLANE world(0.0f, 1.0f, 0.0f, -2.0f); // y = 2
    cache->SetClipPlane(world);

    // Disabled: nothing is sent.
    const float marker[4] = {9, 9, 9, 9};
    // The marker is written after the cache was given its plane, so a 9 read back later shows that
    // ApplyClipPlane sent nothing.
    device->SetClipPlane(0, marker);
    EXPECT_FALSE(cache->ApplyClipPlane());
    float plane[4];
    device->GetClipPlane(0, plane);
    EXPECT_EQ(9.0f, plane[0]);

    // The state is a bit mask with one bit for a plane, so 1 enables plane 0.
    cache->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // A false result does not mean that nothing was sent: the plane read back next is the world
    // plane. Direct3D takes clip planes in world space as long as the fixed-function pipeline is
    // in use.
    EXPECT_FALSE(cache->ApplyClipPlane()) << "fixed function keeps the world plane";
    device->GetClipPlane(0, plane);
    EXPECT_EQ(1.0f, plane[1]);
    EXPECT_EQ(-2.0f, plane[3]);

    ID3DXBuffer* code = nullptr;
    // The smallest shader that serves: it copies the position and is never drawn with. Having it
    // set is what matters, since Direct3D then takes clip planes in clip space.
    const char source[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    ASSERT_EQ(S_OK,
              D3DXAssembleShader(source, sizeof(source) - 1, nullptr, nullptr, 0, &code, nullptr));
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(S_OK, device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                               &shader));
    // The device has made its own shader from the byte code, so the buffer is no longer needed.
    code->Release();
    device->SetVertexShader(shader);

    // True is returned for the call that moves from world to clip space. The repeated call further
    // down finds the plane already there and returns false.
    EXPECT_TRUE(cache->ApplyClipPlane()) << "the switch from the world plane is reported";
    device->GetClipPlane(0, plane);
    // A world point on the plane lies on the clip-space plane; one above it stays above.
    D3DXMATRIX viewProjection = view * projection;
    D3DXVECTOR4 onPlane, above;
    // The first point has y = 2, so it lies on the world plane. The second has y = 4, which gives
    // 4 - 2 = 2, on the positive side.
    const D3DXVECTOR3 worldOnPlane(3.0f, 2.0f, 5.0f), worldAbove(-1.0f, 4.0f, 2.0f);
    // The transform keeps w and does not divide by it. A plane transformed correctly gives the
    // same value for the transformed point as the world plane did for the world point, so 0 stays
    // 0 up to rounding.
    D3DXVec3Transform(&onPlane, &worldOnPlane, &viewProjection);
    D3DXVec3Transform(&above, &worldAbove, &viewProjection);
    EXPECT_NEAR(0.0f, PlaneAt(plane, onPlane), 1e-4f);
    EXPECT_GT(PlaneAt(plane, above), 0.0f);
    EXPECT_FALSE(cache->ApplyClipPlane()) << "already in clip space";

    // A new view makes the clip-space plane follow it.
    D3DXMATRIX moved;
    const D3DXVECTOR3 eye2(5, 1, -10);
    D3DXMatrixLookAtLH(&moved, &eye2, &at, &up);
    cache->SetTransform(D3DTS_VIEW, moved);
    // False again although the plane changes, since it was in clip space before and remains there.
    // Only reading it back shows that it was computed anew.
    EXPECT_FALSE(cache->ApplyClipPlane());
    device->GetClipPlane(0, plane);
    viewProjection = moved * projection;
    // The same world point is sent through the new matrix. A plane left over from the old view
    // would generally not give zero for it.
    D3DXVec3Transform(&onPlane, &worldOnPlane, &viewProjection);
    EXPECT_NEAR(0.0f, PlaneAt(plane, onPlane), 1e-4f);

    // The shader is taken off the device before the test gives up its own reference. This and the
    // disabled clip plane return the device to the fixed-function state that other tests start
    // from.
    device->SetVertexShader(nullptr);
    shader->Release();
    cache->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}
