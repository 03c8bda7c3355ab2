// The log's stamps, line continuation, buffer cut, line budget and file output.
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <windows.h>

namespace
{
// A constant clock lets the tests compare stamps as plain text: the fields 1, 2, 3, 45 appear as
// "01:02:03:0045 - ", the last one padded to four digits.
LogTimeStamp FixedTime()
{
    return LogTimeStamp{1, 2, 3, 45};
}

// The clock is set by a static call, so it also serves the CLogFile objects that tests create
// themselves. TearDown takes it back so that the fixed time does not outlast the test.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { CLog::SetStampClock(&FixedTime); }
    void TearDown() override { CLog::SetStampClock(nullptr); }
    CLogFile log;
};

const std::string S = "01:02:03:0045 - ";
} // namespace

// The stamp belongs to the line, not to the message: "part " leaves its line open, so "rest\n"
// continues it without a second stamp, while "a\nb\n" gets two stamps from one call.
TEST_F(LogTest, StampsEveryLineOfAMessage)
{
    struct Case
    {
        std::vector<std::string> messages;
        std::string expected;
        bool atLineStart;
    } cases[] = {
        {{"a\nb\n"}, S + "a\n" + S + "b\n", true},
        {{"part ", "rest\n"}, S + "part rest\n", true},
        {{"\n\n"}, S + "\n" + S + "\n", true},
        {{"", "x\n"}, S + "x\n", true}, // the empty message takes the stamp
        {{""}, S, false},
        {{"open"}, S + "open", false},
    };
    for (const Case& c : cases)
    {
        // A new log for each case, because GetText returns everything printed so far.
        CLogFile l;
        for (const std::string& m : c.messages)
            l.Print("%s", m.c_str());
        EXPECT_EQ(c.expected, l.GetText());
        EXPECT_EQ(c.atLineStart, l.IsAtLineStart());
    }
}

TEST_F(LogTest, LongMessageIsCutBeforeStamping)
{
    std::string big(20000, 'x');
    log.Print("%s", big.c_str());
    // One place of the buffer is lost to the terminating NUL. The stamp is not counted against the
    // buffer, so the full kMessageBufferSize - 1 characters follow it.
    EXPECT_EQ(S + std::string(CLog::kMessageBufferSize - 1, 'x'), log.GetText());
}

// The five prefixes are what readers of a log search for.
TEST_F(LogTest, EachSeverityPutsItsPrefixBeforeTheText)
{
    struct Case
    {
        bool (CLog::*print)(const char*, ...);
        std::string expected;
    } cases[] = {
        {&CLog::Error, "Error: object x: 3\n"},     {&CLog::Critical, "ERROR: object x: 3\n"},
        {&CLog::Warning, "Warning: object x: 3\n"}, {&CLog::Failed, "FAILED object x: 3\n"},
        {&CLog::Power, "PM: object x: 3\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        CLogFile l;
        (l.*c.print)("object %s: %d\n", "x", 3);
        EXPECT_EQ(S + c.expected, l.GetText());
        EXPECT_TRUE(l.IsAtLineStart());
    }
}

// Unlike the stamp, the prefix shares the message buffer: "FAILED " takes 7 places, so 7 fewer
// characters of the text survive than with Print.
TEST_F(LogTest, APrefixedLineIsCutWithItsPrefix)
{
    std::string big(20000, 'x');
    log.Failed("%s", big.c_str());
    const std::string prefix = "FAILED ";
    EXPECT_EQ(S + prefix + std::string(CLog::kMessageBufferSize - 1 - prefix.size(), 'x'),
              log.GetText());
}

TEST_F(LogTest, BudgetHoldsBackTheNewestTenAndReleasesThemAtMinusOne)
{
    log.SetMaxLines(2);
    log.Print("1\n");
    log.Print("2\n");
    for (int i = 3; i <= 14; ++i)
        log.Print("%d\n", i);
    // The warning line carries no stamp, unlike the lines around it.
    std::string expected = S + "1\n" + S + "2\n" +
                           "WARNING! Maximum lines count was reached. Logging was suspended.\n";
    EXPECT_EQ(expected, log.GetText());
    log.SetMaxLines(-1);
    for (int i = 5; i <= 14; ++i)
        expected += S + std::to_string(i) + "\n";
    EXPECT_EQ(expected, log.GetText());
}

TEST_F(LogTest, WritesStampedLinesThroughToTheFileWithCrLf)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string path = std::string(dir) + "copperglen_logtest.log";
    ASSERT_TRUE(log.Open(path.c_str()));
    EXPECT_NE(std::string::npos, log.GetName().find("copperglen_logtest.log"));
    log.Print("Architecture: x64\n");
    log.Print("a\nb\n");
    // The file is complete after every message, before it is closed.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The binary mode of the reader matters: text mode on Windows would turn \r\n into \n and hide
    // the carriage returns.
    EXPECT_EQ(S + "Architecture: x64\r\n" + S + "a\r\n" + S + "b\r\n", content.str());
    // Reader and log both let go of the file before DeleteFileA, since Windows refuses to delete a
    // file that is held open without delete sharing.
    in.close();
    log.Close();
    log.Print("after close\n");
    EXPECT_NE(std::string::npos, log.GetText().find("after close"));
    DeleteFileA(path.c_str());
}

TEST_F(LogTest, OpenFailsOnAMissingDirectoryAndKeepsLoggingInMemory)
{
    EXPECT_FALSE(log.Open("Z:\\no\\such\\dir\\x.log"));
    EXPECT_EQ("", log.GetName());
    log.Print("kept\n");
    EXPECT_EQ(S + "kept\n", log.GetText());
}
