// Tests of the device-object registry: the list of device objects, its release round, and the
// device reset that walks it -- its order, a failed reset, the shut-down reset and an object
// that leaves the list while the round runs.
#include "GraphicsTest.h"

#include "Graphics/DeviceObject.h"
#include "Support/RecordingTextureHolder.h"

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
    // Held by reference, so a copied object writes into the same journal as its source. The
    // journal must outlive the objects; the fixture owns it and the tests' objects are locals.
    std::vector<std::string>& m_Journal;
};

// A texture holder whose journal lines add the lighting state of the device and of the state
// cache: the tests switch lighting off before a reset, so "release a off/off" was written before
// the device was reset and "restore a on/on" after the reset and after the cache reloaded its
// defaults. Its release can destroy another object.
class WitnessObject : public RecordingTextureHolder
{
public:
    using RecordingTextureHolder::RecordingTextureHolder;
    // The journal line is written before the other object is destroyed, so a's release is on
    // record first. Destroying that object here takes it off the registry's list while the
    // registry is still walking it, which is the situation under test.
    void ReleaseDeviceResources() override
    {
        RecordingTextureHolder::ReleaseDeviceResources();
        if (m_pDestroyOnRelease)
            m_pDestroyOnRelease->reset();
    }
    // Points at the test's owning pointer, not at the object. Resetting through it leaves the
    // owner null, so the object is not deleted a second time at the end of the scope.
    std::unique_ptr<WitnessObject>* m_pDestroyOnRelease = nullptr;

protected:
    std::string Entry(const char* call) const override
    {
        // The device is asked directly and the cache separately, because the two can disagree
        // between the device's reset and the reload of the cache's defaults. A restore call made
        // in that gap would show up as "on/off".
        DWORD onDevice = 0;
        m_pDevice->GetRenderState(D3DRS_LIGHTING, &onDevice);
        const DWORD inCache = DeviceStateCache::Instance()->GetRenderState(D3DRS_LIGHTING);
        return RecordingTextureHolder::Entry(call) + " " + (onDevice ? "on" : "off") + "/" +
               (inCache ? "on" : "off");
    }
};

bool IsListed(const CDeviceObject* object)
{
    // Only addresses are compared and the object is never dereferenced, so the function can be
    // asked about an object that has already been destroyed.
    const std::vector<CDeviceObject*>& list = DeviceObjectRegistry::Instance()->GetDeviceObjects();
    return std::find(list.begin(), list.end(), object) != list.end();
}

class DeviceObjectRegistryTest : public GraphicsTest
{
protected:
    std::vector<std::string> journal;
};
} // namespace

TEST_F(DeviceObjectRegistryTest, ObjectsAreListedInConstructionOrderUntilDestroyed)
{
    auto first = std::make_unique<RecordingObject>("first", journal);
    auto second = std::make_unique<RecordingObject>("second", journal);
    RecordingObject copy(*first);
    const std::vector<CDeviceObject*>& list = registry->GetDeviceObjects();
    // Other device objects may already be on the list, so positions are counted from its end. The
    // size check keeps size() - 3 from wrapping round to a huge unsigned index.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(first.get(), list[list.size() - 3]);
    EXPECT_EQ(second.get(), list[list.size() - 2]);
    EXPECT_EQ(&copy, list.back()) << "a copy is an object of its own";

    // The address has to be saved first, since reset() both destroys the object and clears the
    // pointer.
    CDeviceObject* gone = first.get();
    first.reset();
    EXPECT_FALSE(IsListed(gone));
    EXPECT_TRUE(IsListed(second.get()));
}

TEST_F(DeviceObjectRegistryTest, ReleaseRoundReachesEveryObjectInOrder)
{
    RecordingObject first("first", journal);
    RecordingObject second("second", journal);
    // The round is run on its own here, without a device reset, so no restore lines may follow the
    // releases.
    registry->ReleaseDeviceObjects();
    EXPECT_EQ((std::vector<std::string>{"release first", "release second"}), journal);
}

TEST_F(DeviceObjectRegistryTest, AResetReleasesEverythingFirstAndRestoresOnlyAfterSuccess)
{
    const char kFailureLine[] = "FAILED to reset device: D3DERR_INVALIDCALL\n";
    const std::vector<std::string> kReleases = {"release a off/off", "release b off/off",
                                                "release c off/off"};
    const std::vector<std::string> kRestores = {"restore a on/on", "restore b on/on",
                                                "restore c on/on"};
    // The first list is taken by value and extended as a copy, so kReleases stays unchanged for
    // the other cases that use it.
    auto concat = [](std::vector<std::string> first, const std::vector<std::string>& second)
    {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const struct
    {
        const char* name;
        bool shutDown;
        bool badParameters;
        // With b destroyed during a's release, c moves up from second to third place's predecessor
        // in the list. The round must still reach c exactly once and must not call b.
        bool aDestroysB;
        HRESULT result;
        std::vector<std::string> journal;
        const char* logged; // null: no failure is logged
    } cases[] = {
        {"a reset", false, false, false, D3D_OK, concat(kReleases, kRestores), nullptr},
        {"a failed reset", false, true, false, D3DERR_INVALIDCALL, kReleases, kFailureLine},
        {"an object that leaves the list in the release round",
         false,
         false,
         true,
         D3D_OK,
         {"release a off/off", "release c off/off", "restore a on/on", "restore c on/on"},
         nullptr},
        {"a shut-down reset", true, false, false, D3D_OK, kReleases, nullptr},
        {"a failed shut-down reset", true, true, false, D3DERR_INVALIDCALL, kReleases, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A failed or shut-down reset in the case before leaves the textures' device unrestored
        // and lighting off in the cache. This reset gives the next case a working device and the
        // default states.
        ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
        journal.clear();
        auto a = std::make_unique<WitnessObject>(device, "a", journal);
        auto b = std::make_unique<WitnessObject>(device, "b", journal);
        auto cObject = std::make_unique<WitnessObject>(device, "c", journal);
        // The release round matters to the device only if default-pool textures really exist, so a
        // failed creation ends the test here.
        ASSERT_TRUE(a->HoldsTexture() && b->HoldsTexture() && cObject->HoldsTexture());
        if (c.aDestroysB)
            a->m_pDestroyOnRelease = &b;
        // Lighting is on by default. Switching it off makes the moment of a call readable:
        // "off/off" before the reset, "on/on" once device and cache are both back at their
        // defaults.
        cache->SetRenderState(D3DRS_LIGHTING, FALSE);
        // This is a copy, so the bad swap effect set below does not leak into the parameters used
        // by later resets. Zero is not a valid swap effect, and the device rejects it with
        // D3DERR_INVALIDCALL.
        D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
        if (c.badParameters)
            pp.SwapEffect = D3DSWAPEFFECT(0);
        const std::string logBefore = NewLog();

        const ULONGLONG start = GetTickCount64();
        const HRESULT hr = c.shutDown ? registry->ResetForShutDown(device, &pp)
                                      : registry->ResetDevice(device, &pp);
        const ULONGLONG milliseconds = GetTickCount64() - start;

        EXPECT_EQ(c.result, hr);
        EXPECT_EQ(c.journal, journal);
        // Success alone is not enough: a shut-down reset succeeds too, but leaves the objects
        // released and the cache as it was.
        const bool restored = SUCCEEDED(hr) && !c.shutDown;
        EXPECT_EQ(DWORD(restored ? TRUE : FALSE), cache->GetRenderState(D3DRS_LIGHTING))
            << "the defaults are reloaded only after a reset that restores";
        EXPECT_EQ(restored, a->HoldsTexture());
        // Cuts away what was logged before the call, so that a failure line from earlier work
        // cannot be taken for this case's.
        const std::string log = NewLog().substr(logBefore.size());
        if (c.logged)
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        else
            EXPECT_EQ(std::string::npos, log.find("FAILED")) << log;
        if (FAILED(hr))
        {
            // The bound catches a wait inside the reset call. A caller that tries again decides
            // for itself how long to pause.
            EXPECT_LT(milliseconds, 400u) << "the retry's pause is the caller's";
        }
    }
    // The last case ends with a failed reset, so this also hands a usable device to the tests that
    // follow.
    ASSERT_EQ(D3D_OK, ResetDevice()) << "the next try succeeds";
}
