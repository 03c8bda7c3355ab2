// Stand-ins for the overlay wallpaper's outside world: desktop settings held in memory, so that
// no test changes the prefix's desktop, and a desktop renderer that keeps what it was handed.
#pragma once

#include "D3DApplication/DesktopRenderer.h"
#include "D3DApplication/DesktopSettingsStore.h"

#include <cstring>
#include <string>
#include <vector>

class FakeDesktopSettings : public DesktopSettingsStore
{
public:
    std::string ReadWallpaperStyle() override { return style; }
    void WriteWallpaperStyle(const std::string& text) override { style = text; }
    std::string GetWallpaper() override { return wallpaper; }
    void SetWallpaper(const std::string& path) override
    {
        wallpaper = path;
        wallpapersSet.push_back(path);
    }
    COLORREF GetBackgroundColour() override { return colour; }
    bool SetBackgroundColour(COLORREF value) override
    {
        if (!colourWritable)
            return false;
        colour = value;
        ++coloursSet;
        return true;
    }
    void RepaintScreen() override { ++repaints; }

    std::string style = "0";
    std::string wallpaper = "C:\\Users\\me\\Pictures\\lake.bmp";
    COLORREF colour = 0x00563412;
    bool colourWritable = true;
    std::vector<std::string> wallpapersSet;
    int coloursSet = 0;
    int repaints = 0;
};

// Keeps the last frame row by row (width x 4 bytes each) and the pitch it came with.
class RecordingDesktopRenderer : public DesktopRenderer
{
public:
    RecordingDesktopRenderer(INT width, INT height) : width(width), height(height) {}

    HRESULT DrawFrame(const BYTE* pixels, INT pitch) override
    {
        ++frames;
        lastPitch = pitch;
        frame.assign(static_cast<size_t>(width) * height * 4, 0);
        for (INT y = 0; y < height; ++y)
            std::memcpy(&frame[static_cast<size_t>(y) * width * 4], pixels + y * pitch,
                        static_cast<size_t>(width) * 4);
        return S_OK;
    }
    HRESULT Show(DWORD keyColour) override
    {
        shown.push_back(keyColour);
        return showAnswer;
    }
    bool IsInitialized() const override { return true; }
    void SetPreconverted(bool value) override { preconverted = value; }

    // The 4 bytes of pixel (x, y) in memory order.
    const BYTE* At(INT x, INT y) const { return &frame[(static_cast<size_t>(y) * width + x) * 4]; }

    INT width;
    INT height;
    int frames = 0;
    INT lastPitch = 0;
    std::vector<BYTE> frame;
    std::vector<DWORD> shown;
    HRESULT showAnswer = S_OK;
    bool preconverted = false;
};
