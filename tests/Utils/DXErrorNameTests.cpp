// The result-name table against raw code values, so a name bound to the wrong code shows.
#include "Utils/DXErrorName.h"

#include <gtest/gtest.h>
#include <string>

// Success codes are named as well as failures: 0x00000001 and 0x0878000A have the top bit clear
// and still get their names.
TEST(DXErrorNameTest, NamesTheCodesOfEachApi)
{
    struct Case
    {
        // Kept unsigned because values such as 0x80004005 do not fit a signed 32-bit HRESULT, and
        // brace initialisation rejects narrowing. The cast is made at the call.
        unsigned long code;
        const char* name;
    } cases[] = {
        {0x00000000, "S_OK"},
        {0x00000001, "S_FALSE"},
        {0x80004005, "E_FAIL"},
        {0x8007000E, "E_OUTOFMEMORY"},
        {0x80070057, "E_INVALIDARG"},
        {0x8000FFFF, "E_UNEXPECTED"},
        {0x8000000A, "E_PENDING"},
        {0x8876086C, "D3DERR_INVALIDCALL"},
        {0x88760868, "D3DERR_DEVICELOST"},
        {0x88760869, "D3DERR_DEVICENOTRESET"},
        {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x8876021C, "D3DERR_WASSTILLDRAWING"},
        {0x0876086F, "D3DOK_NOAUTOGEN"},
        {0x88760B55, "D3DXERR_INVALIDMESH"},
        {0x88760B59, "D3DXERR_INVALIDDATA"},
        {0x88780096, "DSERR_BUFFERLOST"},
        {0x88780078, "DSERR_NODRIVER"},
        {0x0878000A, "DS_NO_VIRTUALIZATION"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, DXErrorName(static_cast<HRESULT>(c.code))) << std::hex << c.code;
}

TEST(DXErrorNameTest, GivesOneFixedTextForCodesOutsideTheTable)
{
    EXPECT_STREQ("Unknown", DXErrorName(static_cast<HRESULT>(0x82000001)));
    // Shares its upper half, 0x8876, with the D3DERR rows, so the lookup must compare the whole
    // code and not just that half.
    EXPECT_STREQ("Unknown", DXErrorName(static_cast<HRESULT>(0x8876FFFF)));
    // A positive value outside the table is unknown too, not taken for S_OK.
    EXPECT_STREQ("Unknown", DXErrorName(12345));
}
