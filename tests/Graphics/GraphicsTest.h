// The fixture of the rendering-core tests: the program's device, reset through the state cache
// before each test so that device and cache both start from the Direct3D defaults.
#pragma once

#include "Graphics/DeviceStateCache.h"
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
        D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
        ASSERT_TRUE(cache->ResetDevice(&pp)) << NewLog();
        m_nLogMark = g_Log.GetText().size();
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

private:
    size_t m_nLogMark = 0;
};
