// Test helper: once the renderer's window ("Direct3D Window") exists, moves the mouse a few
// times as a user's hand would, each move reported as input. Usage: MoveCursor.exe [MOVES]
// [TIMEOUT-SECONDS]. Exits 0 when every move was sent.
#include <cstdlib>
#include <windows.h>

namespace
{
bool SendMove(LONG dx, LONG dy)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    return SendInput(1, &input, sizeof(input)) == 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? atoi(argv[1]) : 5;
    const int tenths = (argc > 2 ? atoi(argv[2]) : 30) * 10;
    int i = 0;
    while (!FindWindowA("Direct3D Window", nullptr))
    {
        if (++i >= tenths)
            return 1;
        Sleep(100);
    }
    for (int move = 0; move < moves; ++move)
    {
        // Back and forth, so the cursor stays on the screen however often it moves.
        const LONG step = move % 2 == 0 ? 40 : -25;
        if (!SendMove(step, step))
            return 1;
        Sleep(150);
    }
    return 0;
}
