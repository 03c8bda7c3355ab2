// What the log received since a mark, with the time stamps taken out: the log's clock is fixed
// while a capture lives.
#pragma once

#include "Utils/Log.h"

#include <string>

class LogCapture
{
public:
    LogCapture() : m_Mark(g_Log.GetText().size()) { CLog::SetStampClock(&FixedTime); }
    ~LogCapture() { CLog::SetStampClock(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // What came since the mark; the mark moves past it.
    std::string Take()
    {
        std::string text = g_Log.GetText().substr(m_Mark);
        m_Mark += text.size();
        const std::string stamp = "01:02:03:0045 - ";
        for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at))
            text.erase(at, stamp.size());
        return text;
    }

private:
    static LogTimeStamp FixedTime() { return LogTimeStamp{1, 2, 3, 45}; }
    size_t m_Mark;
};
