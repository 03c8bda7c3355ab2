// The DirectInput mouse: made once per process and acquired on this system's DirectInput 8, and
// the logged path when DirectInput cannot be made.
#include "D3DApplication/DirectInputMouse.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
HRESULT WINAPI FailingCreate(HINSTANCE, DWORD, REFIID, LPVOID* out, LPUNKNOWN)
{
    *out = nullptr;
    return DIERR_OLDDIRECTINPUTVERSION;
}

TEST(DirectInputMouseTest, TheProcessMouseIsMadeOnceAndAcquires)
{
    DirectInputMouse* mouse = DirectInputMouse::Instance();
    ASSERT_NE(nullptr, mouse);
    EXPECT_EQ(mouse, DirectInputMouse::Instance());
    ASSERT_NE(nullptr, mouse->device);
    const HRESULT first = mouse->Acquire();
    EXPECT_TRUE(SUCCEEDED(first)) << std::hex << first;
    // The application's device set-up may have held it already; it stays held.
    EXPECT_EQ(S_FALSE, mouse->Acquire());
}

TEST(DirectInputMouseTest, FailedCreationLogsAndLeavesNoDevice)
{
    const size_t logMark = g_Log.GetText().size();
    DirectInputMouse mouse(GetModuleHandle(nullptr), FailingCreate);
    EXPECT_EQ(nullptr, mouse.device);
    EXPECT_NE(std::string::npos, g_Log.GetText().find("Failed to create DirectInput8\n", logMark));
    EXPECT_TRUE(FAILED(mouse.Acquire()));
}
} // namespace
