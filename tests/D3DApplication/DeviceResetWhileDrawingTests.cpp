// A hundred device resets while the screensaver application draws the test scene and its frame
// counter, in turn through the main loop's handling of a lost device and through a direct reset
// of the windowed device: after each one the picture comes back, and the device objects, the
// buffer pools and the video-memory figures are what they were after the first.
#include "OverlayTestApp.h"

#include "Graphics/BufferManager.h"
#include "Graphics/EffectManager.h"
#include "Graphics/MaterialTechnique.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Utils/Storage.h"

#include <deque>
#include <sstream>

namespace
{
const int kResets = 100;
// Every frame shows the scene at this time and the counter this rate, so that every picture
// is the same.
const float kSceneTime = 2.0f;
const float kFrameRate = 30.0f;

// The screensaver application drawing the test scene, with a device whose cooperative-level
// answers come from a script (the device's own answer once it runs dry).
class DrawingApp : public OverlayTestApp
{
public:
    DrawingApp()
    {
        sceneLoader = [this]
        {
            scene.reset(new Scene(GetDevice()));
            sceneLoaded = scene->Load("ResetTestScene.sss", this);
        };
    }
    ~DrawingApp() override { scene.reset(); }

    void RenderScene() override { scene->Update(); }
    HRESULT ResetDevice() override
    {
        ++resets;
        return OverlayTestApp::ResetDevice();
    }

    std::unique_ptr<Scene> scene;
    bool sceneLoaded = false;
    std::deque<HRESULT> answers;
    int resets = 0;

protected:
    HRESULT TestCooperativeLevel() override
    {
        if (answers.empty())
            return OverlayTestApp::TestCooperativeLevel();
        const HRESULT hr = answers.front();
        answers.pop_front();
        return hr;
    }
};

template <class Pool> void DescribePool(std::ostringstream& text, const char* name)
{
    text << name << ":";
    for (const auto& shared : Pool::Instance()->GetSharedBuffers())
        text << " " << shared->size << "/" << shared->capacity << (shared->buffer ? "" : " (none)");
    text << "\n";
}

// What must come back after every reset, as a text that shows the difference when it does not.
std::string DeviceFigures(IDirect3DDevice9* device)
{
    std::ostringstream text;
    text << "device objects: " << DeviceObjectRegistry::Instance()->GetDeviceObjects().size()
         << "\n";
    DescribePool<CBufferManager<VB>>(text, "vertex pools");
    DescribePool<CBufferManager<IB>>(text, "index pools");
    const VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    text << "video memory: total " << memory.total << ", vertex buffers " << memory.vertexBuffers
         << ", index buffers " << memory.indexBuffers << ", created textures "
         << memory.createdTextures << ", loaded textures " << memory.loadedTextures << "\n";
    // The device's own account of what its default pool holds.
    text << "available texture memory: " << device->GetAvailableTextureMem() << "\n";
    return text.str();
}

double MeanBrightness(const SurfacePixels& picture)
{
    double sum = 0;
    for (D3DCOLOR c : picture.pixels)
        sum += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    return sum / (3.0 * picture.pixels.size());
}

// The share of pixels whose colour differs from the other picture's by more than rounding.
double ChangedShare(const SurfacePixels& first, const SurfacePixels& second)
{
    size_t changed = 0;
    for (size_t i = 0; i < first.pixels.size(); ++i)
        changed += NearRgb(first.pixels[i], second.pixels[i]) ? 0 : 1;
    return static_cast<double>(changed) / first.pixels.size();
}

class DeviceResetWhileDrawing : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        if (HasFatalFailure())
            return;
        m_MaterialSetName = EffectManager::Instance()->GetMaterialSetName();
        m_bDiffuseMixByEffectSet = g_DiffuseMixByEffectSet;
        // The city's effects and mix rule, as the renderer chooses them before its scene.
        EffectManager::Instance()->SetMaterialSetName("CG");
        g_DiffuseMixByEffectSet = false;
        m_PackStorage.SetRootDirectory(".");
        Storage::CMainStorage::GetInstance().AddStorage(&m_PackStorage, true);

        drawing = new DrawingApp();
        app.reset(drawing);
        ASSERT_EQ(S_OK, drawing->InitDeviceObjects());
        ASSERT_TRUE(drawing->sceneLoaded) << NewLog();
        Camera* camera = drawing->scene->GetCurrentCamera();
        ASSERT_NE(nullptr, camera);
        camera->aspect = static_cast<float>(TestDevice::kWidth) / TestDevice::kHeight;
        camera->UpdateProjection();
        // The counter's text draws from the pooled buffers every frame, in white over the sky.
        drawing->m_nShowFPS = 1;
        for (const char* channel : {"LogoColorR", "LogoColorG", "LogoColorB"})
            drawing->GetTuningControl().GetValueRef(channel) = 255;
    }

    void TearDown() override
    {
        OverlayTest::TearDown();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_PackStorage);
        EffectManager::Instance()->SetMaterialSetName(m_MaterialSetName);
        g_DiffuseMixByEffectSet = m_bDiffuseMixByEffectSet;
    }

    // One frame of the main loop, read back before it is presented.
    SurfacePixels DrawFrame()
    {
        SetTime(kSceneTime);
        D3DApplicationTestAccess::SetFrameRate(*drawing, kFrameRate);
        EXPECT_EQ(S_OK, drawing->RenderFrame());
        SurfacePixels picture;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(drawing->GetDevice(), picture));
        drawing->PresentFrame();
        return picture;
    }

    // The device reports itself lost for a frame, then ready to be reset: the loop resets it.
    void LoseAndRecover()
    {
        drawing->answers = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
        EXPECT_EQ(S_OK, drawing->RenderFrame());
        EXPECT_EQ(S_OK, drawing->RenderFrame());
        EXPECT_TRUE(drawing->answers.empty());
    }

    DrawingApp* drawing = nullptr;

private:
    Storage::CDiskStorage m_PackStorage;
    std::string m_MaterialSetName;
    bool m_bDiffuseMixByEffectSet = true;
};
} // namespace

TEST_F(DeviceResetWhileDrawing, APictureAndNothingMoreComesBackAfterEveryReset)
{
    const SurfacePixels first = DrawFrame();
    ASSERT_GT(MeanBrightness(first), 20.0) << "the scene was not drawn";
    std::string afterFirstReset;
    for (int reset = 1; reset <= kResets; ++reset)
    {
        const bool throughLoss = reset % 2 == 1;
        SCOPED_TRACE("reset " + std::to_string(reset) +
                     (throughLoss ? " through the lost device" : " of the windowed device"));
        if (throughLoss)
            LoseAndRecover();
        else
            ASSERT_EQ(S_OK, drawing->ResetDevice());
        ASSERT_EQ(reset, drawing->resets);
        ASSERT_EQ(D3D_OK, drawing->GetDevice()->TestCooperativeLevel());

        const SurfacePixels picture = DrawFrame();
        ASSERT_GT(MeanBrightness(picture), 20.0);
        ASSERT_LT(ChangedShare(first, picture), 0.01);
        const std::string figures = DeviceFigures(drawing->GetDevice());
        if (reset == 1)
            afterFirstReset = figures;
        ASSERT_EQ(afterFirstReset, figures);
    }
    // The sound set-up says that the outside audio library is absent, as the renderer must.
    std::string log = NewLog();
    const std::string noBass = "Loading bass library FAILED!";
    for (size_t at; (at = log.find(noBass)) != std::string::npos;)
        log.erase(at, noBass.size());
    EXPECT_EQ(std::string::npos, log.find("FAILED")) << log;
}
