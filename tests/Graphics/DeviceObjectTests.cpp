// Tests of the device-object list and of the device reset that walks it.
#include "GraphicsTest.h"

#include "Graphics/DeviceObject.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Writes "release <name>" and "restore <name>" into a shared journal.
class RecordingObject : public CDeviceObject
{
public:
    RecordingObject(std::string name, std::vector<std::string>& journal)
        : m_strName(std::move(name)), m_Journal(journal)
    {
    }
    void ReleaseDeviceResources() override { m_Journal.push_back("release " + m_strName); }
    void RestoreDeviceResources() override { m_Journal.push_back("restore " + m_strName); }

private:
    std::string m_strName;
    // A reference, so a copy of the object reports into the same journal, which has to outlive
    // them both.
    std::vector<std::string>& m_Journal;
};

// Holds a default-pool texture, as the house rule asks of every such resource.
class TextureHolder : public CDeviceObject
{
public:
    explicit TextureHolder(IDirect3DDevice9* device) : m_pDevice(device) { Make(); }
    // Releasing here covers an object destroyed while it still holds its texture. Inside a
    // destructor the virtual call resolves to this class's own version.
    ~TextureHolder() override { ReleaseDeviceResources(); }
    void ReleaseDeviceResources() override
    {
        if (m_pTexture)
            m_pTexture->Release();
        // Clearing the pointer makes a second release harmless, as happens when an object is
        // destroyed after a release round without a restore.
        m_pTexture = nullptr;
    }
    void RestoreDeviceResources() override { Make(); }
    IDirect3DTexture9* Texture() const { return m_pTexture; }

private:
    void Make()
    {
        // Direct3D 9 refuses to reset a device while a default-pool resource is alive. That makes
        // this texture a probe: if the release round misses it, the reset fails.
        m_pDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 &m_pTexture, nullptr);
    }
    IDirect3DDevice9* m_pDevice;
    IDirect3DTexture9* m_pTexture = nullptr;
};

bool IsListed(const CDeviceObject* object)
{
    // Searches by address without touching the object, so a pointer to a destroyed object can be
    // looked up.
    const std::vector<CDeviceObject*>& list = DeviceStateCache::Instance()->GetDeviceObjects();
    return std::find(list.begin(), list.end(), object) != list.end();
}

class DeviceObjectTest : public GraphicsTest
{
protected:
    std::vector<std::string> journal;
};
} // namespace

TEST_F(DeviceObjectTest, ObjectsAreListedInConstructionOrderUntilDestroyed)
{
    auto first = std::make_unique<RecordingObject>("first", journal);
    auto second = std::make_unique<RecordingObject>("second", journal);
    RecordingObject copy(*first);
    const std::vector<CDeviceObject*>& list = cache->GetDeviceObjects();
    // Objects from elsewhere may precede these three, so the checks count back from the end, and
    // the list must hold at least three for that.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(first.get(), list[list.size() - 3]);
    EXPECT_EQ(second.get(), list[list.size() - 2]);
    EXPECT_EQ(&copy, list.back()) << "a copy is an object of its own";

    // Kept because the smart pointer is null after the reset, while the lookup still needs the old
    // address.
    CDeviceObject* gone = first.get();
    first.reset();
    EXPECT_FALSE(IsListed(gone));
    EXPECT_TRUE(IsListed(second.get()));
}

TEST_F(DeviceObjectTest, ResetReleasesAllThenRestoresAllInConstructionOrder)
{
    RecordingObject first("first", journal);
    // The texture holder sits between the two recorders but writes no journal lines, so four lines
    // are expected and not six. Its part is to make the reset fail if it was not released.
    TextureHolder texture(device);
    RecordingObject second("second", journal);
    ASSERT_NE(nullptr, texture.Texture());

    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    // The reset returns true on success. The order in the journal also shows that no object is
    // restored before the last one has been released.
    ASSERT_TRUE(cache->ResetDevice(&pp)) << "a default-pool texture outlived the release round";
    const std::vector<std::string> expected = {"release first", "release second", "restore first",
                                               "restore second"};
    EXPECT_EQ(expected, journal);
    EXPECT_NE(nullptr, texture.Texture());
}

TEST_F(DeviceObjectTest, FailedResetReleasesButDoesNotRestore)
{
    RecordingObject object("object", journal);
    D3DPRESENT_PARAMETERS bad = TestDevice::Get().PresentParameters();
    // Zero is no valid swap effect, so the device rejects the parameters. The release round has
    // run by then, which is why the journal holds one release and no restore.
    bad.SwapEffect = D3DSWAPEFFECT(0);
    // Lighting is on by default, so a value that is still FALSE after the failed reset shows that
    // the defaults were not reloaded.
    cache->SetRenderState(D3DRS_LIGHTING, FALSE);

    EXPECT_FALSE(cache->Reset(&bad));
    EXPECT_EQ(std::vector<std::string>{"release object"}, journal);
    EXPECT_NE(std::string::npos, NewLog().find("FAILED to reset device: D3DERR_INVALIDCALL\n"))
        << NewLog();
    EXPECT_EQ(DWORD(FALSE), cache->GetRenderState(D3DRS_LIGHTING)) << "the cache is left as it was";

    // Taken afresh, since the bad value was put only into the other copy. The successful reset
    // also leaves the device usable for later tests.
    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    EXPECT_TRUE(cache->Reset(&pp)) << "the next try succeeds";
}

TEST_F(DeviceObjectTest, ReleaseRoundReachesEveryObjectInOrder)
{
    RecordingObject first("first", journal);
    RecordingObject second("second", journal);
    // Only the release half runs, so the journal must end without restore lines.
    cache->ReleaseDeviceObjects();
    EXPECT_EQ((std::vector<std::string>{"release first", "release second"}), journal);
}
