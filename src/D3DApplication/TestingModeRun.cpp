// TestingModeRun: the testing mode's switch and its schedule of frames and screenshots.
#include "D3DApplication/TestingModeRun.h"

#include "Utils/Log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <regex>
#include <windows.h>

// Reads three numbers from the switch, wherever it stands in the command line, and Run then drives
// the host by them: for each shot it pumps messages before every frame, presents twice and saves
// the picture. Waits are counted in frames, not by a clock. Without the switch the count stays 0
// and Run returns true at once.
TestingModeRun::TestingModeRun(const std::string& commandLine)
{
    std::smatch match;
    static const std::regex testingMode("/TESTINGMODE=(\\d+),(\\d+),(\\d+)");
    if (!std::regex_search(commandLine, match, testingMode))
        return;
    m_bOn = true;
    m_nScreenshots = atoi(match[1].str().c_str());
    m_nFirstWait = atoi(match[2].str().c_str());
    m_nLaterWait = atoi(match[3].str().c_str());
}

std::string TestingModeRun::ScreenshotName(const std::string& product, int shot)
{
    char name[MAX_PATH];
    snprintf(name, sizeof(name), "%s%.2i.jpg", product.c_str(), shot);
    return name;
}

bool TestingModeRun::Run(Host& host, const std::string& product) const
{
    // For "/TESTINGMODE=2,3,1" this is 75 frames before the first shot, then 25 before the second.
    int frames = kFramesPerSecond * m_nFirstWait;
    for (int shot = 1; shot <= m_nScreenshots; ++shot)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (!host.PumpTestingMessages())
                return false;
            host.RunTestingFrame();
        }
        host.PresentTestingFrame();
        host.PresentTestingFrame();
        try
        {
            host.SaveTestingScreenshot(ScreenshotName(product, shot));
        }
        catch (const std::exception& e)
        {
            // A failed screenshot must not end the run.
            g_Log.Print("%s\n", e.what());
        }
        frames = kFramesPerSecond * m_nLaterWait;
    }
    return true;
}
