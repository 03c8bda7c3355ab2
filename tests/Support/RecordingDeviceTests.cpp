// Tests of the recording device: a frame drawn through it and replayed straight on the real
// device draws the same picture, with the frame's bounds at its presents.
#include "Support/FrameRecording.h"
#include "Support/RecordingDevice.h"
#include "Support/TestDevice.h"

#include <gtest/gtest.h>

namespace
{
// The three colours share no channel, so a sampled pixel tells which step painted it: the clear
// blue, user memory red, the vertex buffer green.
const D3DCOLOR kBackground = 0xFF0000FF;
const D3DCOLOR kUpColour = 0xFFFF0000;
const D3DCOLOR kBufferColour = 0xFF00FF00;
const UINT kTargetSize = 64;
// XYZRHW positions are already in target pixels, so no transforms need setting.
const DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The field order must match kVertexFormat: four floats, then the colour. That makes 20 bytes,
// which is also the stride given to the draws.
struct Vertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// A triangle of one colour over the pixel rectangle's upper-left half.
void Triangle(Vertex* vertices, float left, float top, float right, float bottom, D3DCOLOR colour)
{
    // The right angle sits at left, top. For 0, 0, 32, 32 the triangle covers the pixels whose x +
    // y stays below about 32.
    vertices[0] = {left, top, 0.5f, 1.0f, colour};
    vertices[1] = {right, top, 0.5f, 1.0f, colour};
    vertices[2] = {left, bottom, 0.5f, 1.0f, colour};
}

class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If an assertion fails here, the test body is skipped but TearDown still runs, hence its
        // null checks.
        real = TestDevice::Get().Device();
        ASSERT_NE(nullptr, real) << TestDevice::Get().Error();
        // This reference goes with the proxy: the fixture releases proxy and not real.
        real->AddRef();
        proxy = new RecordingDevice(real);
        ASSERT_EQ(D3D_OK,
                  real->CreateRenderTarget(kTargetSize, kTargetSize, D3DFMT_A8R8G8B8,
                                           D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr));
        ASSERT_EQ(D3D_OK, real->GetRenderTarget(0, &backBuffer));
    }

    void TearDown() override
    {
        if (backBuffer)
        {
            // The device outlives the test, so it must be off the target before the target is
            // released.
            real->SetRenderTarget(0, backBuffer);
            backBuffer->Release();
        }
        if (target)
            target->Release();
        if (proxy)
            proxy->Release();
    }

    // One frame through the proxy: the target cleared, a triangle from user memory in its
    // upper-left quarter and one from a vertex buffer in its lower-right quarter.
    void DrawFrame()
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        // A failed ASSERT leaves DrawFrame alone; the calling test goes on. The creation goes
        // through the proxy so that the recording can count it.
        ASSERT_EQ(D3D_OK,
                  proxy->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kVertexFormat,
                                            D3DPOOL_MANAGED, &buffer, nullptr));
        Vertex* vertices = nullptr;
        ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, reinterpret_cast<void**>(&vertices), 0));
        Triangle(vertices, 32, 32, 64, 64, kBufferColour);
        buffer->Unlock();

        // Binding comes before Clear, which acts on the bound target, and it resets the viewport
        // to the full 64 by 64.
        proxy->SetRenderTarget(0, target);
        proxy->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
        proxy->BeginScene();
        // These states are set inside the frame, so the replay does not lean on what the device
        // held before.
        proxy->SetRenderState(D3DRS_LIGHTING, FALSE);
        proxy->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        proxy->SetRenderState(D3DRS_ZENABLE, FALSE);
        proxy->SetTexture(0, nullptr);
        proxy->SetVertexShader(nullptr);
        proxy->SetPixelShader(nullptr);
        proxy->SetFVF(kVertexFormat);
        // This array is gone once DrawFrame returns, so a later replay can draw it only from a
        // copy of the vertices.
        Vertex up[3];
        Triangle(up, 0, 0, 32, 32, kUpColour);
        proxy->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, up, sizeof(Vertex));
        // The buffer is bound after DrawPrimitiveUP because that call leaves stream 0 empty.
        proxy->SetStreamSource(0, buffer, 0, sizeof(Vertex));
        proxy->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        proxy->SetStreamSource(0, nullptr, 0, 0);
        proxy->EndScene();
        proxy->SetRenderTarget(0, backBuffer);
        // The recording keeps what it drew with.
        buffer->Release();
    }

    SurfacePixels ReadTarget()
    {
        SurfacePixels pixels;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; callers
        // check the size themselves.
        EXPECT_EQ(D3D_OK, TestDevice::ReadPixels(real, target, pixels));
        return pixels;
    }

    IDirect3DDevice9* real = nullptr;
    RecordingDevice* proxy = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
};

TEST_F(RecordingDeviceTest, ReplayedFrameDrawsTheSamePicture)
{
    FrameRecording recording;
    // The request only arms the proxy: the next Present opens the recording and the one after
    // DrawFrame closes it.
    proxy->RecordNextFrame(&recording);
    proxy->Present(nullptr, nullptr, nullptr, nullptr);
    DrawFrame();
    proxy->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(recording.IsComplete());
    EXPECT_EQ(2u, recording.GetDrawCount());
    EXPECT_EQ(2u, recording.GetPrimitiveCount());
    // The buffer's creation and locking are not part of the replay.
    EXPECT_EQ(1u, recording.GetOtherCalls().count("CreateVertexBuffer"));

    // The fill wipes the picture DrawFrame left, so the pixels below can come only from the
    // replay. Black matches none of the expected colours.
    ASSERT_EQ(D3D_OK, real->ColorFill(target, nullptr, 0xFF000000));
    recording.Replay(real);
    const SurfacePixels pixels = ReadTarget();
    ASSERT_EQ(kTargetSize, pixels.width);
    // The point 28, 2 sums to 30, just inside the first triangle's slanted edge at 32. The point
    // 60, 60 sums to 120, past the second one's edge at 96, so it keeps the background.
    const struct
    {
        UINT x, y;
        D3DCOLOR colour;
    } cases[] = {{4, 4, kUpColour},    {36, 36, kBufferColour}, {60, 4, kBackground},
                 {4, 60, kBackground}, {60, 60, kBackground},   {28, 2, kUpColour}};
    for (const auto& c : cases)
        EXPECT_TRUE(NearRgb(pixels.RgbAt(c.x, c.y), c.colour & 0x00FFFFFF))
            << "at " << c.x << ", " << c.y << ": 0x" << std::hex << pixels.RgbAt(c.x, c.y);
}

TEST_F(RecordingDeviceTest, RecordsOnlyBetweenThePresentsItWasAskedFor)
{
    FrameRecording recording;
    // Drawn before the request and after the frame: neither is recorded.
    DrawFrame();
    proxy->RecordNextFrame(&recording);
    // Neither the frame already drawn nor the request itself may add a call before the next
    // Present.
    EXPECT_EQ(0u, recording.GetCallCount());
    proxy->Present(nullptr, nullptr, nullptr, nullptr);
    DrawFrame();
    proxy->Present(nullptr, nullptr, nullptr, nullptr);
    const size_t calls = recording.GetCallCount();
    DrawFrame();
    proxy->Present(nullptr, nullptr, nullptr, nullptr);
    // The third frame must leave the count as it was when the closing Present returned.
    EXPECT_EQ(calls, recording.GetCallCount());
    EXPECT_EQ(2u, recording.GetDrawCount());
    EXPECT_FALSE(proxy->IsRecordingPending());
}

TEST_F(RecordingDeviceTest, AnswersForTheDeviceInterfaceItself)
{
    IDirect3DDevice9* asked = nullptr;
    // Handing out the real device here would let the caller's later calls pass the recording by.
    ASSERT_EQ(S_OK,
              proxy->QueryInterface(__uuidof(IDirect3DDevice9), reinterpret_cast<void**>(&asked)));
    EXPECT_EQ(static_cast<IDirect3DDevice9*>(proxy), asked);
    asked->Release();
}
} // namespace
