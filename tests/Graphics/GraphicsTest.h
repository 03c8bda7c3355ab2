// The fixture of the rendering-core tests: the program's device, reset through the device-object
// registry before each test so that device and state cache both start from the Direct3D defaults.
#pragma once

#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

class GraphicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = TestDevice::Get().Device();
        ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
        cache = DeviceStateCache::Instance();
        cache->SetDefaultStates(device);
        ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
        m_nLogMark = g_Log.GetText().size();
    }

    // The renderer's reset, with the test device's own present parameters.
    HRESULT ResetDevice() const
    {
        D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
        return registry->ResetDevice(device, &pp);
    }

    // What was logged since the test began.
    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }

    static DWORD FloatBits(float value)
    {
        DWORD bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    DWORD DeviceRenderState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0xDEADBEEF;
        device->GetRenderState(state, &value);
        return value;
    }

    IDirect3DDevice9* device = nullptr;
    DeviceStateCache* cache = nullptr;
    DeviceObjectRegistry* registry = DeviceObjectRegistry::Instance();
    VideoMemoryStatistics* videoMemory = VideoMemoryStatistics::Instance();

private:
    size_t m_nLogMark = 0;
};
