// Test helper: posts a key press to the renderer's window ("Direct3D Window"), retrying until the
// window exists. Usage: PostKey.exe VIRTUAL-KEY-CODE [TIMEOUT-SECONDS]. Exits 0 when posted.
#include <cstdlib>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const WPARAM key = static_cast<WPARAM>(strtoul(argv[1], nullptr, 0));
    const int tenths = (argc > 2 ? atoi(argv[2]) : 30) * 10;
    for (int i = 0; i < tenths; ++i)
    {
        if (HWND window = FindWindowA("Direct3D Window", nullptr))
            return PostMessageA(window, WM_KEYDOWN, key, 1) ? 0 : 1;
        Sleep(100);
    }
    return 1;
}
