// The saver run's start-failure text: the error code goes into the translation without the
// translation ever being used as a format.
#include "settings/Program/SettingsProgram.h"

#include <gtest/gtest.h>

TEST(FillErrorCodeTest, PutsTheCodeInPlaceOfItsMark)
{
    const struct
    {
        const wchar_t* text;
        unsigned long code;
        const wchar_t* filled;
    } cases[] = {
        {L"Can't start the screensaver! Error code: %u. Please try to restart your computer.", 5,
         L"Can't start the screensaver! Error code: 5. Please try to restart your computer."},
        {L"Код ошибки: %u.", 4294967295ul, L"Код ошибки: 4294967295."},
        {L"%u", 0, L"0"},
        // Only the first mark takes the code; other conversions stay as written.
        {L"%u and %u", 2, L"2 and %u"},
        {L"%s%n%d %u", 3, L"%s%n%d 3"},
        {L"100%% sure: %u", 7, L"100% sure: 7"},
        {L"no mark", 7, L"no mark"},
        {L"ends in %", 7, L"ends in %"},
        {L"", 7, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(std::wstring(c.filled), FillErrorCode(c.text, c.code));
    }
}
