// The testing mode's run against a host that writes what it is asked into a journal: the switch
// on the command line, the frames before each screenshot and the screenshots' names, the quit
// message and a failed screenshot.
#include "D3DApplication/TestingModeRun.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Journals "N frames" for each stretch of frames, "present" and the screenshots' names; the
// quit message comes at the pump of that number (counting from 1), 0 for never.
class JournalHost : public TestingModeRun::Host
{
public:
    bool PumpTestingMessages() override { return ++m_nPumps != quitAtPump; }
    void RunTestingFrame() override
    {
        if (m_nFrames++ == 0)
            journal.push_back("");
        journal.back() = std::to_string(m_nFrames) + " frames";
    }
    void PresentTestingFrame() override { Note("present"); }
    void SaveTestingScreenshot(const std::string& fileName) override
    {
        Note(fileName);
        if (failingShot == fileName)
            throw std::runtime_error("Screenshot: no front buffer");
    }

    int quitAtPump = 0;
    std::string failingShot;
    std::vector<std::string> journal;

private:
    void Note(const std::string& entry)
    {
        m_nFrames = 0;
        journal.push_back(entry);
    }

    int m_nPumps = 0;
    int m_nFrames = 0;
};

typedef std::vector<std::string> Journal;
} // namespace

TEST(TestingModeRun, TheSwitchSetsTheScreenshotsAndTheirWaits)
{
    const struct
    {
        const char* commandLine;
        bool on;
        Journal journal;
    } cases[] = {
        {"/TESTINGMODE=2,3,1",
         true,
         {"75 frames", "present", "present", "P01.jpg", "25 frames", "present", "present",
          "P02.jpg"}},
        {"/s /TESTINGMODE=3,0,2 /x",
         true,
         {"present", "present", "P01.jpg", "50 frames", "present", "present", "P02.jpg",
          "50 frames", "present", "present", "P03.jpg"}},
        {"/TESTINGMODE=0,1,1", true, {}},
        {"", false, {}},
        {"/TESTINGMODE=2,3", false, {}},
        {"/testingmode=2,3,1", false, {}},
        {"/TESTINGMODE=-2,3,1", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        const TestingModeRun run(c.commandLine);
        EXPECT_EQ(c.on, run.IsOn());
        JournalHost host;
        EXPECT_TRUE(run.Run(host, "P"));
        EXPECT_EQ(c.journal, host.journal);
    }
}

TEST(TestingModeRun, ScreenshotsAreNumberedWithAtLeastTwoDigits)
{
    EXPECT_EQ("Copper Glen01.jpg", TestingModeRun::ScreenshotName("Copper Glen", 1));
    EXPECT_EQ("Copper Glen12.jpg", TestingModeRun::ScreenshotName("Copper Glen", 12));
    EXPECT_EQ("Copper Glen123.jpg", TestingModeRun::ScreenshotName("Copper Glen", 123));
}

TEST(TestingModeRun, TheQuitMessageEndsTheRunBeforeTheNextFrame)
{
    const TestingModeRun run("/TESTINGMODE=2,1,1");
    JournalHost host;
    host.quitAtPump = 30;
    EXPECT_FALSE(run.Run(host, "P"));
    EXPECT_EQ((Journal{"25 frames", "present", "present", "P01.jpg", "4 frames"}), host.journal);
}

TEST(TestingModeRun, AFailedScreenshotIsLoggedAndTheRunGoesOn)
{
    const TestingModeRun run("/TESTINGMODE=2,0,0");
    JournalHost host;
    host.failingShot = "P01.jpg";
    const size_t logMark = g_Log.GetText().size();
    EXPECT_TRUE(run.Run(host, "P"));
    EXPECT_EQ((Journal{"present", "present", "P01.jpg", "present", "present", "P02.jpg"}),
              host.journal);
    EXPECT_NE(std::string::npos, g_Log.GetText().find("Screenshot: no front buffer\n", logMark));
}
