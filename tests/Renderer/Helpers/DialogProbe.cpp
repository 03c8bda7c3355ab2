// Test helper for the crash dialog, from outside the program that shows it:
//   DialogProbe.exe [--wait SECONDS] [ACTION]
// waits (20 s unless told) for a visible top-level dialog ("#32770") captioned "Error", prints
// "caption=...", then one "control=ID|CLASS|TEXT" line per control in order (line breaks in a
// text as "\n"), and acts: "--press ID" posts the command ID, "--escape" posts an Esc key press,
// "--close" posts the close box's command. Exit code 0 when the dialog was found, else 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace
{
HWND FindErrorDialog()
{
    for (HWND w = FindWindowA("#32770", "Error"); w;
         w = FindWindowExA(nullptr, w, "#32770", "Error"))
    {
        if (IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

std::string Escaped(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        if (*c == '\n')
            out += "\\n";
        else if (*c != '\r')
            out += *c;
    }
    return out;
}

void PrintControls(HWND dialog)
{
    char caption[256] = {};
    GetWindowTextA(dialog, caption, sizeof(caption));
    printf("caption=%s\n", caption);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        char name[64] = {}, text[1024] = {};
        GetClassNameA(child, name, sizeof(name));
        GetWindowTextA(child, text, sizeof(text));
        printf("control=%d|%s|%s\n", GetDlgCtrlID(child), name, Escaped(text).c_str());
    }
    fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    int seconds = 20;
    int argument = 1;
    if (argc > 2 && strcmp(argv[1], "--wait") == 0)
    {
        seconds = atoi(argv[2]);
        argument = 3;
    }
    HWND dialog = FindErrorDialog();
    for (int i = 0; i < seconds * 10 && !dialog; ++i)
    {
        Sleep(100);
        dialog = FindErrorDialog();
    }
    if (!dialog)
        return 1;
    PrintControls(dialog);
    if (argument >= argc)
        return 0;
    const std::string action = argv[argument];
    if (action == "--press" && argument + 1 < argc)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(atoi(argv[argument + 1]), BN_CLICKED), 0);
    else if (action == "--escape")
    {
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
    else if (action == "--close")
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}
