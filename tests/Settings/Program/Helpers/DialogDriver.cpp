// Test helper that drives a dialog of another process the way a user would and prints what its
// controls show, one tab-separated line per item, texts as UTF-8.
// Usage: DialogDriver.exe [--wait SECONDS] [--process FILE] [--caption PREFIX] COMMAND...
//   click ID         BM_CLICK, sent to the control
//   track ID POS     TBM_SETPOS, then WM_HSCROLL to the dialog with the trackbar's handle
//   select ID INDEX  CB_SETCURSEL, then WM_COMMAND CBN_SELENDOK to the dialog
//   link ID          a posted left click at a point inside the link control's first link item
//   dump             "dialog" (caption, screen rectangle), then "control" per child window and
//                    "item" per combo-box entry
//   ok, cancel       BM_CLICK on button 1 or 2;  close  WM_CLOSE posted to the dialog
// The dialog is the first visible top-level window of class "#32770" whose process runs the
// file FILE and whose caption begins with PREFIX (either may be left out), waited for up to
// SECONDS (10 unless told). Exits 0 when every command was carried out, else 1 with an "error"
// line on the standard error.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const UINT kSendTimeoutMs = 20000;

struct DialogQuery
{
    std::wstring processFile;
    std::wstring captionPrefix;
    HWND found = nullptr;
};

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// The arguments as UTF-8, whatever the code page: a caption may be in any language.
std::vector<std::string> Arguments()
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; wide && i < count; ++i)
        out.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    return out;
}

// Tabs and line ends inside a text would split its field or its line.
std::string Escape(const std::wstring& text)
{
    std::string out;
    for (char c : ToUtf8(text))
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("error\t", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
}

std::wstring ProcessFileName(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    std::wstring name;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
    {
        if (entry.th32ProcessID == processId)
        {
            name = entry.szExeFile;
            break;
        }
    }
    CloseHandle(snapshot);
    // Some systems give the whole path: only the file's name is compared.
    const size_t slash = name.find_last_of(L"\\/");
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// WM_GETTEXT rather than the window manager's copy: a control may keep its text itself.
std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length))
        return {};
    std::vector<wchar_t> text(length + 2, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    return std::wstring(text.data(), copied < text.size() ? copied : 0);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    return static_cast<LRESULT>(result);
}

// A command's message: whether the window answered it in time.
bool Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                            &result))
        return true;
    Fail("message 0x%04X got no answer", message);
    return false;
}

BOOL CALLBACK MatchDialog(HWND window, LPARAM param)
{
    auto* query = reinterpret_cast<DialogQuery*>(param);
    if (!IsWindowVisible(window) || ClassOf(window) != L"#32770")
        return TRUE;
    if (!query->captionPrefix.empty() &&
        TextOf(window).compare(0, query->captionPrefix.size(), query->captionPrefix) != 0)
        return TRUE;
    if (!query->processFile.empty())
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (lstrcmpiW(ProcessFileName(processId).c_str(), query->processFile.c_str()) != 0)
            return TRUE;
    }
    query->found = window;
    return FALSE;
}

HWND FindDialog(DialogQuery& query, double seconds)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        query.found = nullptr;
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&query));
        if (query.found || GetTickCount() - start >= seconds * 1000)
            return query.found;
        Sleep(100);
    }
}

void DumpControl(HWND control)
{
    const int id = GetDlgCtrlID(control);
    const std::wstring className = ClassOf(control);
    printf("control\tid=%d\tclass=%s\ttext=%s\tenabled=%d\tvisible=%d", id,
           Escape(className).c_str(), Escape(TextOf(control)).c_str(),
           IsWindowEnabled(control) ? 1 : 0, IsWindowVisible(control) ? 1 : 0);
    if (lstrcmpiW(className.c_str(), L"Button") == 0)
        printf("\tchecked=%d", static_cast<int>(Send(control, BM_GETCHECK, 0, 0)));
    if (lstrcmpiW(className.c_str(), TRACKBAR_CLASSW) == 0)
        printf("\tpos=%d\tmin=%d\tmax=%d", static_cast<int>(Send(control, TBM_GETPOS, 0, 0)),
               static_cast<int>(Send(control, TBM_GETRANGEMIN, 0, 0)),
               static_cast<int>(Send(control, TBM_GETRANGEMAX, 0, 0)));
    if (lstrcmpiW(className.c_str(), L"ComboBox") != 0)
    {
        printf("\n");
        return;
    }
    const int count = static_cast<int>(Send(control, CB_GETCOUNT, 0, 0));
    printf("\tselection=%d\tcount=%d\n", static_cast<int>(Send(control, CB_GETCURSEL, 0, 0)),
           count);
    for (int i = 0; i < count; ++i)
    {
        const LRESULT length = Send(control, CB_GETLBTEXTLEN, i, 0);
        std::vector<wchar_t> text(length > 0 ? length + 1 : 1, L'\0');
        if (length > 0)
            Send(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        printf("item\tid=%d\tindex=%d\tdata=%ld\ttext=%s\n", id, i,
               static_cast<long>(Send(control, CB_GETITEMDATA, i, 0)), Escape(text.data()).c_str());
    }
}

BOOL CALLBACK DumpChild(HWND control, LPARAM dialog)
{
    // Only the dialog's own controls: a combo box's edit or list belongs to the combo box.
    if (GetParent(control) == reinterpret_cast<HWND>(dialog))
        DumpControl(control);
    return TRUE;
}

void Dump(HWND dialog)
{
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    printf("dialog\tcaption=%s\trect=%ld,%ld,%ld,%ld\n", Escape(TextOf(dialog)).c_str(), rect.left,
           rect.top, rect.right, rect.bottom);
    EnumChildWindows(dialog, DumpChild, reinterpret_cast<LPARAM>(dialog));
}

// Memory in the dialog's process for the link control's hit test, whose structure the window
// manager does not carry between processes.
class RemoteBlock
{
public:
    RemoteBlock(HWND window, SIZE_T size) : m_Size(size)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        m_hProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                 processId);
        if (m_hProcess)
            m_pAddress = VirtualAllocEx(m_hProcess, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteBlock()
    {
        if (m_pAddress)
            VirtualFreeEx(m_hProcess, m_pAddress, 0, MEM_RELEASE);
        if (m_hProcess)
            CloseHandle(m_hProcess);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    bool Write(const void* data) const
    {
        return m_pAddress && WriteProcessMemory(m_hProcess, m_pAddress, data, m_Size, nullptr);
    }
    LPARAM Address() const { return reinterpret_cast<LPARAM>(m_pAddress); }

private:
    HANDLE m_hProcess = nullptr;
    void* m_pAddress = nullptr;
    SIZE_T m_Size;
};

// The first point, scanning the middle row of the control from the left, that the control's
// own hit test puts on a link; a few pixels further in, so that the click is not on its edge.
bool FindLinkPoint(HWND link, POINT& point)
{
    RemoteBlock block(link, sizeof(LHITTESTINFO));
    RECT client = {};
    GetClientRect(link, &client);
    const LONG y = (client.top + client.bottom) / 2;
    for (LONG x = client.left; x < client.right; ++x)
    {
        LHITTESTINFO info = {};
        info.pt = {x, y};
        if (!block.Write(&info))
            return false;
        if (!Send(link, LM_HITTEST, 0, block.Address()))
            continue;
        point = {x + 3 < client.right ? x + 3 : x, y};
        return true;
    }
    return false;
}

bool ClickLink(HWND link)
{
    POINT point = {};
    if (!FindLinkPoint(link, point))
    {
        Fail("no link item found in control %d", GetDlgCtrlID(link));
        return false;
    }
    const LPARAM at = MAKELPARAM(point.x, point.y);
    PostMessageW(link, WM_MOUSEMOVE, 0, at);
    PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(link, WM_LBUTTONUP, 0, at);
    return true;
}

HWND Control(HWND dialog, const std::string& idText)
{
    HWND control = GetDlgItem(dialog, atoi(idText.c_str()));
    if (!control)
        Fail("no control %s", idText.c_str());
    return control;
}

// Runs the command at args[i], advancing i past its arguments; false when it failed.
bool RunCommand(HWND dialog, const std::vector<std::string>& args, size_t& i)
{
    const std::string command = args[i++];
    auto argument = [&]() -> const std::string* { return i < args.size() ? &args[i++] : nullptr; };
    if (command == "dump")
    {
        Dump(dialog);
        return true;
    }
    if (command == "ok" || command == "cancel")
    {
        HWND button = Control(dialog, command == "ok" ? "1" : "2");
        return button && Deliver(button, BM_CLICK, 0, 0);
    }
    if (command == "close")
        return PostMessageW(dialog, WM_CLOSE, 0, 0) != FALSE;
    const std::string* first = argument();
    if (!first)
    {
        Fail("%s needs an argument", command.c_str());
        return false;
    }
    HWND control = Control(dialog, *first);
    if (!control)
        return false;
    if (command == "click")
        return Deliver(control, BM_CLICK, 0, 0);
    if (command == "link")
        return ClickLink(control);
    const std::string* second = argument();
    if (!second)
    {
        Fail("%s needs two arguments", command.c_str());
        return false;
    }
    const int value = atoi(second->c_str());
    if (command == "track")
        return Deliver(control, TBM_SETPOS, TRUE, value) &&
               Deliver(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, value),
                       reinterpret_cast<LPARAM>(control));
    if (command == "select")
        return Deliver(control, CB_SETCURSEL, value, 0) &&
               Deliver(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(control));
    Fail("unknown command %s", command.c_str());
    return false;
}

} // namespace

int main()
{
    // Line ends stay LF, as the tests read them.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> args = Arguments();
    DialogQuery query;
    double seconds = 10;
    size_t i = 1;
    for (; i + 1 < args.size() && args[i].compare(0, 2, "--") == 0; i += 2)
    {
        const std::string& option = args[i];
        if (option == "--wait")
            seconds = atof(args[i + 1].c_str());
        else if (option == "--process")
            query.processFile = FromUtf8(args[i + 1]);
        else if (option == "--caption")
            query.captionPrefix = FromUtf8(args[i + 1]);
        else
        {
            Fail("unknown option %s", option.c_str());
            return 1;
        }
    }
    HWND dialog = FindDialog(query, seconds);
    if (!dialog)
    {
        Fail("no dialog found");
        return 1;
    }
    while (i < args.size())
    {
        if (!RunCommand(dialog, args, i))
            return 1;
        fflush(stdout);
    }
    return 0;
}
