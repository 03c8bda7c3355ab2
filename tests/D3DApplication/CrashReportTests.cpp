// The crash report: dialog 199 as the resource lays it out, its procedure's answers, the offer
// that marks the day only for a mail the server took, the exception filter with and without
// MiniDumpWriteDump, and the crash callback's choice between the restart, the report shown in
// the crashed process and nothing on a day a report was sent.
#include "D3DApplication/CrashDialogIds.h"
#include "D3DApplication/CrashReport.h"
#include "D3DApplication/ScreensaverApp.h"

#include "Support/LogCapture.h"
#include "Support/TempDirectory.h"
#include "Utils/Log.h"
#include "Utils/Process.h"
#include "Utils/Utils.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Makes the dialog modeless, so a test can inspect it or call its procedure without a message
// loop. The template comes from the test program's own module, so the resource has to be linked
// into it. The caller destroys the window.
HWND CreateCrashDialog()
{
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CRASH_REPORT),
                              nullptr, &CrashDialogProc, 0);
}

// Text beyond 511 characters is cut off by the buffer; a window without text gives an empty
// string.
std::string WindowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ClassName(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// A control's rectangle in the dialog's client area, in pixels, from dialog units: the dialog
// manager maps the position and the size each on its own.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height)
{
    RECT position = {x, y, 0, 0}, size = {0, 0, width, height};
    MapDialogRect(dialog, &position);
    MapDialogRect(dialog, &size);
    return {position.left, position.top, position.left + size.right, position.top + size.bottom};
}

// GetWindowRect answers in screen coordinates. MapWindowPoints with a null source treats the
// rectangle as two screen points and moves both corners into the dialog's client area, which is
// the space DialogUnits answers in.
RECT ClientRectOf(HWND dialog, HWND control)
{
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual)
{
    if (EqualRect(&expected, &actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected.left << "," << expected.top << "," << expected.right << ","
           << expected.bottom << " got " << actual.left << "," << actual.top << "," << actual.right
           << "," << actual.bottom;
}

// The messages a modal dialog of this thread gets once it shows, from a thread timer that its
// own message loop dispatches.
std::vector<std::pair<UINT, WPARAM>> g_Script;

// Called for each top-level window of the thread until it returns FALSE. The dialog is recognised
// by the system's dialog class and its caption. The script is posted, not sent, so this callback
// returns before the dialog's own loop handles the messages, in script order.
BOOL CALLBACK PostScriptToDialog(HWND window, LPARAM found)
{
    if (ClassName(window) != "#32770" || WindowText(window) != "Error")
        return TRUE;
    for (const auto& [message, wParam] : g_Script)
        PostMessageA(window, message, wParam, 0);
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// Fires every 20 ms until the dialog exists. The timer is stopped as soon as the script is posted;
// otherwise the next tick could post the same messages again.
void CALLBACK PressWhenShown(HWND, UINT, UINT_PTR timer, DWORD)
{
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &PostScriptToDialog, reinterpret_cast<LPARAM>(&found));
    if (found)
        KillTimer(nullptr, timer);
}

// Runs show, which is expected to open a modal dialog on this thread, and returns its result. The
// dialog blocks inside show, so the answers have to be arranged beforehand: the script is stored
// first, then the timer is started, and the dialog's message loop dispatches it.
template <typename Result>
Result WithDialogScript(std::vector<std::pair<UINT, WPARAM>> script,
                        const std::function<Result()>& show)
{
    g_Script = std::move(script);
    // With no window the requested id is ignored and the system returns a new one, which KillTimer
    // needs later.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &PressWhenShown);
    Result result = show();
    // Covers a show that returned without the expected dialog, which would leave the timer running
    // into the next test. If PressWhenShown has already stopped it, this call merely fails.
    KillTimer(nullptr, timer);
    return result;
}

// Blocks until the dialog ends and returns the value passed to EndDialog, so it is run through
// WithDialogScript.
INT_PTR ShowCrashDialogModal()
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CRASH_REPORT), nullptr,
                           &CrashDialogProc, 0);
}
} // namespace

TEST(CrashDialog, TheResourceHoldsTheCaptionStylesAndControlsInOrder)
{
    HWND dialog = CreateCrashDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ("Error", WindowText(dialog));
    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    // WS_CAPTION is made of two bits, so the loop compares the masked style with the whole value;
    // a test for non-zero would pass with just one of them set.
    const LONG bits[] = {static_cast<LONG>(WS_POPUP), WS_CAPTION, WS_SYSMENU, DS_MODALFRAME};
    for (LONG bit : bits)
        EXPECT_EQ(bit, style & bit) << std::hex << bit;
    RECT client = {};
    GetClientRect(dialog, &client);
    // The expected size goes through the dialog manager's own mapping, so the check holds for
    // whatever font size and resolution the machine has.
    EXPECT_TRUE(SameRect(DialogUnits(dialog, 0, 0, 211, 86), client));

    const struct
    {
        int id;
        const char* className;
        // The BS_ type of a button, or -1 for a static control, whose style is not compared. Zero
        // could not mark that case because BS_PUSHBUTTON is 0.
        LONG buttonKind;
        const char* text;
        int x, y, width, height;
    } controls[] = {
        {IDC_CRASH_SEND, "Button", BS_DEFPUSHBUTTON, "Send Error Report", 137, 65, 67, 14},
        {IDC_CRASH_DONT_SEND, "Button", BS_PUSHBUTTON, "Don't send", 89, 65, 43, 14},
        {IDC_CRASH_MESSAGE, "Static", -1,
         "This 3D screensaver has encountered a problem\nand needs to close. We are sorry for the "
         "inconvenience.",
         7, 7, 197, 24},
        {IDC_CRASH_NOTICE, "Static", -1,
         "We have created an error report that you can send to us.\nWe will treat this report as "
         "confidencial and anonymous.\nPlease tell Vantorelle about this problem.",
         7, 30, 197, 27},
    };
    // The dialog manager creates the controls in template order, and the sibling walk follows that
    // order, so the table's rows must stay in the order of the resource.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const auto& c : controls)
    {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(child);
        EXPECT_EQ(c.id, GetDlgCtrlID(child));
        EXPECT_EQ(c.className, ClassName(child));
        EXPECT_EQ(c.text, WindowText(child));
        if (c.buttonKind >= 0)
        {
            // The mask drops the general window styles and button flags, leaving the kind of
            // button.
            EXPECT_EQ(c.buttonKind, GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK);
        }
        EXPECT_TRUE(SameRect(DialogUnits(dialog, c.x, c.y, c.width, c.height),
                             ClientRectOf(dialog, child)));
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last row the walk must have run out of siblings, so a control added to the
    // resource without a row here fails the test.
    EXPECT_FALSE(child);
    DestroyWindow(dialog);
}

TEST(CrashDialog, ItsStartCentresItOnTheScreenWithoutResizing)
{
    HWND dialog = CreateCrashDialog();
    ASSERT_TRUE(dialog);
    RECT before = {};
    GetWindowRect(dialog, &before);
    const int width = before.right - before.left, height = before.bottom - before.top;
    // Creating the dialog has already sent it WM_INITDIALOG, so it is moved off centre first; the
    // position checked below can then only come from the direct call.
    SetWindowPos(dialog, nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    EXPECT_EQ(TRUE, CrashDialogProc(dialog, WM_INITDIALOG, 0, 0));

    RECT after = {};
    GetWindowRect(dialog, &after);
    // Half the screen is taken as a double, half the window as an integer, and the difference is
    // truncated. A 1367 pixel screen and a 301 pixel window give 683.5 - 150 = 533.5, so the left
    // edge is 533.
    EXPECT_EQ(static_cast<int>(GetSystemMetrics(SM_CXSCREEN) * 0.5 - width / 2), after.left);
    EXPECT_EQ(static_cast<int>(GetSystemMetrics(SM_CYSCREEN) * 0.5 - height / 2), after.top);
    EXPECT_EQ(width, after.right - after.left);
    EXPECT_EQ(height, after.bottom - after.top);
    DestroyWindow(dialog);
}

// FALSE tells the dialog manager that the procedure left the message alone. The rows include the
// id of a static control, IDOK and 204, so a procedure that took any WM_COMMAND as an answer would
// fail.
TEST(CrashDialog, OnlyItsOwnCommandsAndTheCloseAreHandled)
{
    HWND dialog = CreateCrashDialog();
    ASSERT_TRUE(dialog);
    const struct
    {
        UINT message;
        WPARAM wParam;
    } ignored[] = {{WM_COMMAND, IDC_CRASH_MESSAGE},
                   {WM_COMMAND, IDOK},
                   {WM_COMMAND, 204},
                   {WM_PAINT, 0},
                   {WM_KEYDOWN, VK_ESCAPE}};
    for (const auto& c : ignored)
    {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.wParam);
        EXPECT_EQ(FALSE, CrashDialogProc(dialog, c.message, c.wParam, 0));
    }
    DestroyWindow(dialog);
}

// Each script runs against a real modal dialog. Esc is posted as IDCANCEL because that is the
// command the dialog manager makes of the key, and SC_CLOSE takes the path of the close box. In
// the last row the notice's command must leave the dialog open, so that the result comes from the
// second message.
TEST(CrashDialog, DontSendEscAndTheCloseEndItWith200AndSendWith202)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<UINT, WPARAM>> script;
        INT_PTR result;
    } cases[] = {
        {"Don't send", {{WM_COMMAND, IDC_CRASH_DONT_SEND}}, IDC_CRASH_DONT_SEND},
        {"Esc", {{WM_COMMAND, IDCANCEL}}, IDC_CRASH_DONT_SEND},
        {"the close box", {{WM_SYSCOMMAND, SC_CLOSE}}, IDC_CRASH_DONT_SEND},
        {"a close", {{WM_CLOSE, 0}}, IDC_CRASH_DONT_SEND},
        {"Send Error Report", {{WM_COMMAND, IDC_CRASH_SEND}}, IDC_CRASH_SEND},
        {"another control first",
         {{WM_COMMAND, IDC_CRASH_NOTICE}, {WM_COMMAND, IDC_CRASH_SEND}},
         IDC_CRASH_SEND},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, WithDialogScript<INT_PTR>(c.script, &ShowCrashDialogModal));
    }
}

// --- The offer ---------------------------------------------------------------

namespace
{
// What RecordSend saw, plus answer, which the test sets beforehand to choose what RecordSend
// returns.
struct SendRecord
{
    int calls = 0;
    bool answer = false;
    std::string recipient;
    size_t attachments = 0;
} g_Send;

// Takes the place of the mail sender, so nothing leaves the machine. Its return value plays the
// server's verdict and decides between Sent and SendFailed.
bool RecordSend(CrashMail& mail, const CrashMailSettings&)
{
    ++g_Send.calls;
    g_Send.recipient = mail.GetRecipient();
    g_Send.attachments = mail.GetAttachments().size();
    return g_Send.answer;
}

int g_ReportsMarked = 0;
// Installed as the report-sent hook, it counts the calls and leaves the registry alone.
void CountMark()
{
    ++g_ReportsMarked;
}
} // namespace

TEST(CrashReportOffer, TheDayIsMarkedOnlyWhenTheServerTookTheMail)
{
    TempDirectory folder;
    const std::vector<std::string> files = {folder.Write("Copper Glen.log", "log line\r\n"),
                                            folder.Write("minidump.dmp", "MDMP")};
    CrashMailSettings settings;
    settings.recipient = "reports@example.test";
    settings.domain = "example.test";
    // The hook is a global shared with the other tests, so it is saved here and put back at the
    // end.
    const ReportSentHook savedHook = g_pReportSentHook;
    g_pReportSentHook = &CountMark;
    const struct
    {
        const char* name;
        WPARAM press;
        // True in the "not sent" row as well, so that row's zero sends and marks are due to the
        // button alone.
        bool serverTakes;
        CrashReportOutcome outcome;
        int sends;
        int marks;
    } cases[] = {
        {"not sent", IDC_CRASH_DONT_SEND, true, CrashReportOutcome::NotSent, 0, 0},
        {"sent and taken", IDC_CRASH_SEND, true, CrashReportOutcome::Sent, 1, 1},
        {"sent and not taken", IDC_CRASH_SEND, false, CrashReportOutcome::SendFailed, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reset also clears answer, so it has to come before the row's value is set.
        g_Send = SendRecord{};
        g_Send.answer = c.serverTakes;
        g_ReportsMarked = 0;
        const CrashReportOutcome outcome = WithDialogScript<CrashReportOutcome>(
            {{WM_COMMAND, c.press}},
            [&] {
                return OfferCrashReport(files, "Copper Glen 3D Screensaver", settings, &RecordSend);
            });
        EXPECT_EQ(c.outcome, outcome);
        EXPECT_EQ(c.sends, g_Send.calls);
        EXPECT_EQ(c.marks, g_ReportsMarked);
        // When the mail was declined RecordSend never ran, and the recipient and attachment count
        // are still at their defaults.
        if (c.sends)
        {
            EXPECT_EQ("reports@example.test", g_Send.recipient);
            EXPECT_EQ(2u, g_Send.attachments);
        }
    }
    g_pReportSentHook = nullptr;
    g_Send = SendRecord{};
    g_Send.answer = true;
    EXPECT_EQ(CrashReportOutcome::Sent,
              WithDialogScript<CrashReportOutcome>({{WM_COMMAND, IDC_CRASH_SEND}},
                                                   [&] {
                                                       return OfferCrashReport(
                                                           files, "Copper Glen 3D Screensaver",
                                                           settings, &RecordSend);
                                                   }))
        << "an unset report-sent hook is skipped";
    g_pReportSentHook = savedHook;
}

TEST(CrashReportOffer, AnUnattendedRunLogsTheOfferAndDeclinesIt)
{
    TempDirectory folder;
    const std::vector<std::string> files = {folder.Write("minidump.dmp", "MDMP")};
    g_Send = SendRecord{};
    // With this variable set the offer writes its prompt to the log and shows no dialog, and the
    // outcome is that of a refusal.
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", "1");
    LogCapture log;
    // No dialog script: a dialog shown here would never end.
    const CrashReportOutcome outcome =
        OfferCrashReport(files, "Copper Glen 3D Screensaver", CrashMailSettings(), &RecordSend);
    // A null value removes the variable, so that later tests get their dialogs again.
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", nullptr);
    EXPECT_EQ(CrashReportOutcome::NotSent, outcome);
    EXPECT_EQ(0, g_Send.calls);
    EXPECT_NE(std::string::npos,
              log.Take().find("Prompt: Error: This 3D screensaver has encountered"));
}

// --- The exception filter ------------------------------------------------------

namespace
{
int g_FilterCallbacks = 0;
// The 7 is an arbitrary code that the tests expect to find in the filter's exitCode, which shows
// that the callback's result is passed on.
INT CountFilterCallback()
{
    ++g_FilterCallbacks;
    return 7;
}

// Plays a machine on which the library cannot be loaded.
HMODULE NoDbgHelp()
{
    return nullptr;
}

// A module that loads but has no MiniDumpWriteDump.
HMODULE DbgHelpWithoutDumps()
{
    return GetModuleHandleA("kernel32.dll");
}

// The result of the read is not looked at; the test compares the first four bytes with the dump's
// signature instead.
std::string ReadFile(const std::string& path)
{
    std::string bytes;
    ReadWholeFile(path.c_str(), bytes);
    return bytes;
}

// Reads four bytes in the machine's order, copied because the offset may be unaligned. A word that
// would run past the end reads as 0: in 10 bytes, offset 8 needs 12, so the answer is 0.
uint32_t Word(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    if (offset + 4 <= bytes.size())
        memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The thread and code of a minidump's exception stream; nullopt without one.
std::optional<std::pair<uint32_t, uint32_t>> ReadExceptionStream(const std::string& dump)
{
    // A minidump's header holds the number of streams at byte 8 and the file offset of the stream
    // directory at byte 12.
    const uint32_t streams = Word(dump, 8), directory = Word(dump, 12);
    for (uint32_t i = 0; i < streams; ++i)
    {
        // A directory entry is 12 bytes: type, size and file offset of the data. With the
        // directory at 32, entry 2 starts at 32 + 24 = 56 and its data offset is read at 64.
        const size_t entry = directory + i * 12;
        const uint32_t kExceptionStream = 6;
        if (Word(dump, entry) != kExceptionStream)
            continue;
        const uint32_t rva = Word(dump, entry + 8);
        // The stream begins with the thread id and four bytes of padding, so the exception record,
        // whose first field is the code, starts at 8.
        return std::make_pair(Word(dump, rva), Word(dump, rva + 8));
    }
    return std::nullopt;
}

// The temporary directory, pointed at a folder of the test for its lifetime.
class TempPathOverride
{
public:
    explicit TempPathOverride(const std::string& folder)
    {
        char saved[MAX_PATH] = {};
        if (GetEnvironmentVariableA("TMP", saved, sizeof(saved)))
            m_Saved = saved;
        // GetTempPath looks at TMP before the other variables, so changing this one is enough to
        // redirect it.
        SetEnvironmentVariableA("TMP", (folder + "\\").c_str());
    }
    ~TempPathOverride() { SetEnvironmentVariableA("TMP", m_Saved ? m_Saved->c_str() : nullptr); }

private:
    // Empty when TMP was unset or blank at the start; the destructor then removes the variable.
    std::optional<std::string> m_Saved;
};

// Hands the filter an exception built by hand, so no test has to crash. The temporary directory is
// redirected for the fixture's lifetime, which puts the dump in the test's own folder.
class CrashFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedHook = g_pCrashHook;
        g_pCrashHook = &CountFilterCallback;
        g_FilterCallbacks = 0;
        // The dump writer reads the thread's registers from the context, so it gets those of the
        // running test and not zeros.
        RtlCaptureContext(&m_Context);
        m_Record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        m_Record.ExceptionAddress = reinterpret_cast<void*>(0x10);
        m_Pointers = {&m_Record, &m_Context};
    }
    void TearDown() override
    {
        g_pCrashHook = m_SavedHook;
        // Runs before the members are destroyed, so the dump is gone by the time the folder object
        // ends.
        DeleteFileA(m_DumpPath.c_str());
    }

    // The order of these members matters: the override and the dump path are initialised from the
    // folder, and destruction in reverse restores TMP before the folder goes.
    TempDirectory m_Folder;
    TempPathOverride m_Temp{m_Folder.Path()};
    std::string m_DumpPath = m_Folder.Path() + "\\minidump.dmp";
    CONTEXT m_Context = {};
    EXCEPTION_RECORD m_Record = {};
    EXCEPTION_POINTERS m_Pointers = {};

private:
    CrashHook m_SavedHook = nullptr;
};
} // namespace

TEST_F(CrashFilterTest, WithDbgHelpTheDumpHoldsTheExceptionAndTheCallbackRuns)
{
    // Stops the test before the filter runs if the dump would land outside the test's folder.
    ASSERT_EQ(m_DumpPath, CrashDumpPath());
    std::optional<INT> exitCode;

    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, RunCrashFilter(&m_Pointers, &LoadDbgHelp, &exitCode));

    EXPECT_EQ(1, g_FilterCallbacks);
    EXPECT_EQ(7, exitCode.value_or(-1));
    const std::string dump = ReadFile(m_DumpPath);
    ASSERT_EQ("MDMP", dump.substr(0, 4));
    const auto exception = ReadExceptionStream(dump);
    ASSERT_TRUE(exception);
    EXPECT_EQ(GetCurrentThreadId(), exception->first);
    // The value of EXCEPTION_ACCESS_VIOLATION, which SetUp put in the record.
    EXPECT_EQ(0xC0000005u, exception->second);
}

// A library that is missing and one that lacks the function must end the same way: the search for
// a handler goes on and no file is left, yet the callback runs once and its code is handed back.
TEST_F(CrashFilterTest, WithoutMiniDumpWriteDumpNoDumpIsWrittenAndTheCallbackStillRuns)
{
    for (HMODULE (*loader)() : {&NoDbgHelp, &DbgHelpWithoutDumps})
    {
        g_FilterCallbacks = 0;
        std::optional<INT> exitCode;
        EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, RunCrashFilter(&m_Pointers, loader, &exitCode));
        EXPECT_EQ(1, g_FilterCallbacks);
        EXPECT_EQ(7, exitCode.value_or(-1));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_DumpPath.c_str()));
    }
}

TEST_F(CrashFilterTest, WithoutACallbackTheFilterOnlyReturnsItsResult)
{
    g_pCrashHook = nullptr;
    std::optional<INT> exitCode;
    EXPECT_EQ(EXCEPTION_CONTINUE_SEARCH, RunCrashFilter(&m_Pointers, &NoDbgHelp, &exitCode));
    // The exit code stays unset, so a caller can tell "no callback" from a callback that returned
    // 0.
    EXPECT_FALSE(exitCode);
}

// --- The crash callback ----------------------------------------------------------

namespace
{
// A title of the test's own gives it a registry key of its own, which the fixture can delete
// freely.
const char kCrashTitle[] = "Crash Report Test 3D Screensaver";
const std::string kCrashKey = std::string("Software\\Vantorelle\\") + kCrashTitle;

struct CrashJournal
{
    std::vector<std::string> starts;
    bool startWorks = true;
    std::vector<std::vector<std::string>> reports;
    std::vector<std::string> senders;
} g_Journal;

bool RecordStart(const std::string& path, const std::string& arguments, PROCESS_INFORMATION* info)
{
    // Noted before the failure check, so an attempt that fails is counted too.
    g_Journal.starts.push_back(path + "|" + arguments);
    if (!g_Journal.startWorks)
        return false;
    // Handles the callback may close.
    info->hProcess = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    info->hThread = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return true;
}

void RecordReport(const std::vector<std::string>& files, const std::string& senderName)
{
    g_Journal.reports.push_back(files);
    g_Journal.senders.push_back(senderName);
}

std::string ModulePath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof(path));
    return path;
}

// GetTempPath's answer ends with a backslash, so the name is appended directly.
std::string TempFile(const char* name)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof(temp), temp);
    return std::string(temp) + name;
}

// The local date as six digits, day first: 5 March 2024 gives "050324".
std::string Today()
{
    char today[256] = {};
    GetDateFormatA(0, 0, nullptr, "ddMMyy", today, sizeof(today));
    return today;
}

// Swaps the two static function pointers OnCrash works through for recorders, so no process is
// started and no dialog opens. The pointers are shared by the whole program, so TearDown puts the
// real functions back.
class CrashCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Journal = CrashJournal{};
        CScreensaverApp::SetCrashTitle(kCrashTitle);
        CScreensaverApp::s_pStartProgram = &RecordStart;
        CScreensaverApp::s_pShowCrashReport = &RecordReport;
    }
    void TearDown() override
    {
        CScreensaverApp::s_pStartProgram = &StartProgram;
        CScreensaverApp::s_pShowCrashReport = &ShowCrashReportDialog;
        // Names the 64-bit view of the registry, since a 32-bit process would otherwise be
        // redirected to another key. If the test wrote no mark, the call just fails.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kCrashKey.c_str(), KEY_WOW64_64KEY, 0);
    }
};

// An application whose start-up steps the test calls one at a time.
class ReportApp : public CScreensaverApp
{
public:
    ReportApp() : CScreensaverApp("") { SetDefaultSettings(); }
    void InitScene() override {}
    void ReleaseScene() override {}
    void RenderScene() override {}
    using CScreensaverApp::ShowExceptionReportAndExit;
};
} // namespace

TEST_F(CrashCallbackTest, TheReportIsOfferedByARestartUnlessOneWasSentToday)
{
    const struct
    {
        const char* name;
        // Without a value nothing is written, which differs from the third row, where the mark
        // exists but is empty.
        std::optional<std::string> lastReport;
        size_t starts;
    } cases[] = {
        {"no report yet", std::nullopt, 1},
        {"a report on another day", std::string("010100"), 1},
        {"an empty mark", std::string(""), 1},
        {"a report today", Today(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Journal = CrashJournal{};
        // Removes the mark of the row before; otherwise each row would start from its
        // predecessor's state.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kCrashKey.c_str(), KEY_WOW64_64KEY, 0);
        if (c.lastReport)
        {
            RegWriteString(HKEY_LOCAL_MACHINE, kCrashKey.c_str(), "LastErrorReportTime",
                           *c.lastReport, true);
        }

        EXPECT_EQ(CScreensaverApp::kCrashExitCode, CScreensaverApp::OnCrash());

        // Asserted, because the next check reads the first entry.
        ASSERT_EQ(c.starts, g_Journal.starts.size());
        if (c.starts)
        {
            // RecordStart joins path and arguments with a bar, so the blank after it is part of
            // the arguments: they begin with a space.
            EXPECT_EQ(ModulePath() + "| /SHOWEXCEPTION", g_Journal.starts[0]);
        }
        EXPECT_TRUE(g_Journal.reports.empty());
    }
}

// Checks the writer and the reader of the mark against each other: what WriteLastErrorReportTime
// stores must be the form OnCrash compares with today's date.
TEST_F(CrashCallbackTest, TheMarkWrittenForASentReportKeepsTheNextCrashOfTheDayQuiet)
{
    CScreensaverApp::WriteLastErrorReportTime();
    std::string stored;
    ASSERT_TRUE(SUCCEEDED(
        RegReadString(HKEY_LOCAL_MACHINE, kCrashKey.c_str(), "LastErrorReportTime", stored, true)));
    EXPECT_EQ(Today(), stored);
    ASSERT_EQ(6u, stored.size());

    EXPECT_EQ(CScreensaverApp::kCrashExitCode, CScreensaverApp::OnCrash());
    EXPECT_TRUE(g_Journal.starts.empty());
}

// The restart is tried once; when it fails the report is shown from the crashed process, with the
// running log's file first, the dump second and the crash title as sender.
TEST_F(CrashCallbackTest, WhenTheRestartCannotStartTheCrashedProcessShowsTheReport)
{
    g_Journal.startWorks = false;

    EXPECT_EQ(CScreensaverApp::kCrashExitCode, CScreensaverApp::OnCrash());

    EXPECT_EQ(1u, g_Journal.starts.size());
    ASSERT_EQ(1u, g_Journal.reports.size());
    EXPECT_EQ((std::vector<std::string>{g_Log.GetName(), TempFile("minidump.dmp")}),
              g_Journal.reports[0]);
    EXPECT_EQ(kCrashTitle, g_Journal.senders[0]);
}

TEST_F(CrashCallbackTest, TheReportInstanceShowsTheSystemFolderLogAndTheDumpAndEnds)
{
    ReportApp app;
    app.ShowExceptionReportAndExit();

    ASSERT_EQ(1u, g_Journal.reports.size());
    char system[MAX_PATH] = {};
    // On 64-bit Windows this is the folder to which a 32-bit process's accesses to the system
    // folder are redirected.
    GetSystemWow64DirectoryA(system, sizeof(system));
    EXPECT_EQ(
        (std::vector<std::string>{std::string(system) + "\\Simple.log", TempFile("minidump.dmp")}),
        g_Journal.reports[0]);
    // The sender comes from the application's settings here, not from the crash title that SetUp
    // installed.
    EXPECT_EQ("Simple 3D Screensaver", g_Journal.senders[0]);
    // The call only leaves an exit code pending and returns, which is why the test can go on and
    // read it.
    EXPECT_EQ(CScreensaverApp::kCrashExitCode, app.GetPendingExitCode());
    app.Finish(0);
}
