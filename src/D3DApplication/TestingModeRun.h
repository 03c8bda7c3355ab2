// TestingModeRun: the fixed-step run of "/TESTINGMODE=count,first,later" -- count screenshots,
// the first after `first` seconds of scene time and each further one `later` seconds on, at 25
// frames a second -- with the host interface it drives the application through.
#pragma once

#include <string>

class TestingModeRun
{
public:
    // What the run asks of the application.
    class Host
    {
    public:
        // Dispatches the waiting window messages; false once the quit message came.
        virtual bool PumpTestingMessages() = 0;
        // Renders and presents one frame.
        virtual void RunTestingFrame() = 0;
        // Presents without drawing; twice before each screenshot.
        virtual void PresentTestingFrame() = 0;
        // Saves a screenshot under the file name; may throw std::exception.
        virtual void SaveTestingScreenshot(const std::string& fileName) = 0;

    protected:
        ~Host() = default;
    };

    static constexpr int kFramesPerSecond = 25;
    // The scene time of one frame: one second over kFramesPerSecond.
    static constexpr float kSecondsPerFrame = 0.04f;

    // Off when the command line holds no such switch.
    explicit TestingModeRun(const std::string& commandLine);

    bool IsOn() const { return m_bOn; }

    // "Copper Glen01.jpg": the product name and the shot's number from 1, at least two digits.
    static std::string ScreenshotName(const std::string& product, int shot);

    // Draws the frames and takes the screenshots; false when the quit message ended it first.
    // A failed screenshot is logged and the run goes on.
    bool Run(Host& host, const std::string& product) const;

private:
    bool m_bOn = false;
    int m_nScreenshots = 0;
    int m_nFirstWait = 0;
    int m_nLaterWait = 0;
};
