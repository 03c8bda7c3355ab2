// The screensaver application's process-wide overlay state: the loading screen's logo and
// pacing, the hot-key help's timing and the frame overlay's once-read tuning values. One copy of
// each for the process; Reset returns one to its state at start (a new run, or a test).
#pragma once

#include "Utils/Timer.h"

#include <d3d9.h>
#include <windows.h>

struct LoadingScreenState
{
    static LoadingScreenState& Instance();
    // Releases the logo too.
    void Reset();
    void ReleaseLogo();
    // Seconds of the multimedia clock; the first reading also starts the pacing a second back.
    float Now();

    IDirect3DTexture9* logo = nullptr;
    bool logoAttempted = false;
    RECT logoRect = {};
    float logoBottomLimit = 0;
    float lastDrawTime = 0;
    bool clockStarted = false;
    BYTE lastPercentage = 255; // no percentage takes this value
    CMultimediaTimer clock;
};

struct HotKeyHelpState
{
    static HotKeyHelpState& Instance();
    void Reset();

    bool pending = true;
    CLocalTimer clock;
    float lastDelay = 0;
    float lastDuration = 7.0f;
};

struct FrameOverlayState
{
    static FrameOverlayState& Instance();
    void Reset() { *this = FrameOverlayState(); }

    bool switchesRead = false;
    bool tuningDraw = false;
    bool tuningControl = false;
    bool shadowRead = false;
    float shadowShiftX = 0, shadowShiftY = 0;
    bool logoColourRead = false;
    int logoRed = 0, logoGreen = 0, logoBlue = 0;
};
