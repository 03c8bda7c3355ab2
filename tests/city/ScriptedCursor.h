// A cursor that lies where the test puts it, inside a window rectangle the test chooses; the
// moves the code under test makes are kept.
#pragma once

#include "city/InteractiveCameraControl.h"

#include <vector>

class ScriptedCursor : public ICursorInput
{
public:
    bool GetCursorPosition(POINT& position) override
    {
        position = cursor;
        return true;
    }
    void SetCursorPosition(const POINT& position) override
    {
        cursor = position;
        moves.push_back(position);
    }
    bool GetWindowRectangle(HWND, RECT& rectangle) override
    {
        rectangle = window;
        return true;
    }

    POINT cursor = {0, 0};
    RECT window = {100, 100, 301, 201}; // centre (200, 150)
    std::vector<POINT> moves;
};
