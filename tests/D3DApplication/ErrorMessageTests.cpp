// The application error box: the table of texts, which of them are translated, the closing
// sentence, the caption, and the close of the main window, through the prompt seam.
#include "D3DApplication/ErrorMessages.h"

#include "D3DApplication/ProductAddresses.h"
#include "D3DApplication/d3dapp.h"
#include "D3DApplicationTestAccess.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Marks every translated text, so the box shows which parts went through Translate.
class TranslatingApp : public CD3DApplication
{
public:
    // The window title becomes the caption of the box, which the log shows as "Prompt: Copper
    // Glen: " before the text.
    TranslatingApp() : CD3DApplication("") { m_strWindowTitle = "Copper Glen"; }
    std::string Translate(const std::string& text) override
    {
        // The keys are kept in the order of the calls, so a test can check both what was
        // translated and what was not.
        keys.push_back(text);
        return "<" + text + ">";
    }
    std::vector<std::string> keys;
};

// A stamp that never changes can be cut out of the log as a fixed string. These values print as
// "01:02:03:0045 - ", with the last part padded to four digits.
LogTimeStamp FixedTime()
{
    return LogTimeStamp{1, 2, 3, 45};
}

// Logs the boxes instead of showing them, with a fixed stamp that LogSince takes out again.
class ErrorMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");
        CLog::SetStampClock(&FixedTime);
        m_LogStart = g_Log.GetText().size();
    }
    void TearDown() override
    {
        // The clock is static in the log class, so it is taken out again or later tests would log
        // with the fixed time.
        CLog::SetStampClock(nullptr);
        SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", nullptr);
    }
    std::string LogSince() const
    {
        const std::string stamp = "01:02:03:0045 - ";
        std::string text = g_Log.GetText().substr(m_LogStart);
        // The search goes on from the same position because the erase moves the following text
        // there. Each round shortens the text, so the loop ends.
        for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at))
            text.erase(at, stamp.size());
        return text;
    }

    size_t m_LogStart = 0;
};
} // namespace

TEST(ErrorTextTest, GivesEachCodeItsTextAndTranslationFlag)
{
    const std::string help = kHelpPageAddress;
    // The codes are unsigned because values such as 0x8007000E do not fit a signed long in a
    // braced initializer; they are cast to HRESULT for the call. The last two rows share the
    // generic text, which is not translated.
    struct Case
    {
        unsigned long code;
        std::string text;
        bool translated;
    } cases[] = {
        {0x8007000E, "Not enough memory.", true},
        {0x82000001,
         "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
         "DirectX is correctly installed on your\nsystem",
         false},
        {0x82000003, "Could not find any compatible Direct3D devices.\nPlease refer to " + help,
         true},
        {0x82000005,
         "No hardware-accelerated Direct3D devices were found.\nPlease refer to " + help, true},
        {0x8200000C, "Could not reset the Direct3D device.", false},
        {0x8200000D,
         std::string("Could not initialize wallpaper mode. Please write us at ") +
             kSupportMailAddress,
         true},
        {0x8876017C, "Not enough video memory for selected mode.", true},
        {0x82000002, "Generic application error. Enable\ndebug output for detailed information.",
         false},
        {0x80004005, "Generic application error. Enable\ndebug output for detailed information.",
         false},
    };
    for (const Case& c : cases)
    {
        const ApplicationErrorText error = GetApplicationErrorText(static_cast<HRESULT>(c.code));
        EXPECT_EQ(c.text, error.text) << std::hex << c.code;
        EXPECT_EQ(c.translated, error.translated) << std::hex << c.code;
    }
}

TEST_F(ErrorMessageTest, ShowsTheUntranslatedTextWithTheTranslatedClosingSentence)
{
    TranslatingApp app;
    // The code passed in comes back unchanged, so a caller can show the box and return the error
    // in one statement.
    EXPECT_EQ(D3DAPPERR_NODIRECT3D, app.ShowErrorMessage(D3DAPPERR_NODIRECT3D));
    EXPECT_EQ("Prompt: Copper Glen: Could not initialize Direct3D. You may\nwant to check that "
              "the latest version of\nDirectX is correctly installed on your\nsystem\n\n"
              "<This screensaver will now exit.>\n",
              LogSince());
    // A single key shows that the error text never reached Translate and that only the closing
    // sentence did.
    EXPECT_EQ(std::vector<std::string>{"This screensaver will now exit."}, app.keys);
}

TEST_F(ErrorMessageTest, TranslatesTheWholeTextWithTheAddress)
{
    TranslatingApp app;
    app.ShowErrorMessage(D3DAPPERR_NOWALLPAPERWINDOW);
    const std::string text =
        std::string("Could not initialize wallpaper mode. Please write us at ") +
        kSupportMailAddress;
    // Stops the test here if a key is missing, since the next line reads the first one.
    ASSERT_EQ(2u, app.keys.size());
    // The address is already part of the key, so a translation has to be stored under the text
    // with the address in it, and a changed address needs a new entry.
    EXPECT_EQ(text, app.keys[0]);
    EXPECT_EQ("Prompt: Copper Glen: <" + text + ">\n\n<This screensaver will now exit.>\n",
              LogSince());
}

TEST_F(ErrorMessageTest, ClosesTheMainWindowOnlyWhenThereIsOne)
{
    TranslatingApp app;
    // Set to true beforehand, so that a later false can only come from closing the window.
    D3DApplicationTestAccess::SetActive(app, true);
    app.ShowErrorMessage(E_OUTOFMEMORY);
    EXPECT_TRUE(app.IsActive()); // no window: nothing to close

    // A real window is needed to receive the message. STATIC is a class that Windows provides, so
    // none has to be registered, and without WS_VISIBLE nothing appears on the screen.
    const HWND window = CreateWindowA("STATIC", "error test", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    D3DApplicationTestAccess::SetWindow(app, window);
    app.ShowErrorMessage(E_OUTOFMEMORY);
    EXPECT_FALSE(app.IsActive());
    MSG message = {};
    // The close is posted and not sent, so it still waits in the queue. The filter takes only
    // WM_CLOSE for this window and removes it.
    EXPECT_TRUE(PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    // The application lets go of the handle before the window is destroyed, so it never holds one
    // that is no longer valid.
    D3DApplicationTestAccess::SetWindow(app, nullptr);
    DestroyWindow(window);
}
