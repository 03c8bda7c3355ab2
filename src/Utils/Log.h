// The process log: CLog formats and time-stamps each message, CLogFile keeps an
// in-memory copy of everything written and writes it through to the log file.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <cstdarg>
#include <cstdio>

#if defined(__GNUC__)
#define LOG_FORMAT(formatIndex, firstArgument)                                                     \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define LOG_FORMAT(formatIndex, firstArgument)
#endif

struct LogTimeStamp
{
    unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

class CLog
{
public:
    // One buffer for the whole process; formatting cuts a message to one byte less.
    static const int kMessageBufferSize = 14997;

    virtual ~CLog() = default;

    bool Print(const char* format, ...) LOG_FORMAT(2, 3);

    // The failure lines, one builder a severity: each puts its prefix before the formatted text,
    // so that every failure line begins with one of these five.
    // "Error: " -- bad data or a bad request: the item is skipped, the run goes on.
    bool Error(const char* format, ...) LOG_FORMAT(2, 3);
    // "ERROR: " -- a whole object, pack or device set-up is lost.
    bool Critical(const char* format, ...) LOG_FORMAT(2, 3);
    // "Warning: " -- a fall-back was taken.
    bool Warning(const char* format, ...) LOG_FORMAT(2, 3);
    // "FAILED " -- a call failed; the text goes on "to ...", with the error name where known.
    bool Failed(const char* format, ...) LOG_FORMAT(2, 3);
    // "PM: " -- power management.
    bool Power(const char* format, ...) LOG_FORMAT(2, 3);

    // Rewrites the shared buffer with stamps; returns the new at-line-start flag.
    bool AddTimeStamps(bool atLineStart);

    virtual bool Write(const std::string& text) = 0;
    virtual bool Close() { return true; }
    virtual std::string GetText() { return std::string(); }
    virtual std::string GetName() { return m_strName; }

    bool IsAtLineStart() const { return m_bAtLineStart; }

    // Tests replace the clock behind the stamps; null restores the local time.
    typedef LogTimeStamp (*StampClock)();
    static void SetStampClock(StampClock clock);

    // Stamps the text as Print would, without the shared buffer.
    static std::string Stamp(const std::string& message, const LogTimeStamp& time);

protected:
    // Formats the prefix and the message into the shared buffer, stamps and writes them.
    bool PrintWithPrefix(const char* prefix, const char* format, va_list args);

    std::string m_strName;
    bool m_bAtLineStart = true;
    // Serialises format, stamp, copy and write: the sound threads log too.
    std::recursive_mutex m_Lock;
};

class CLogFile : public CLog
{
public:
    static const int kKeepCount = 10;

    ~CLogFile() override;

    bool Write(const std::string& text) override;
    bool Close() override;
    std::string GetText() override;
    virtual void SetMaxLines(int maxLines);

    bool Open(const char* path);
    void WriteRaw(const std::string& text);
    bool IsOpen() const { return m_bFileOpen; }

private:
    bool m_bFileOpen = false;
    FILE* m_pFile = nullptr;
    std::string m_strText;
    int m_nMaxLines = -1;
    std::deque<std::string> m_HeldBack;
};

extern CLogFile g_Log;

// "Error in FILE, line N": the failure lines of device calls told apart by their place in the
// source; the file and line are those where the macro is expanded.
#define LOG_ERROR_AT(line) g_Log.Print("Error in %s, line %u\n", __FILE__, unsigned(line))
#define LOG_ERROR_LINE() LOG_ERROR_AT(__LINE__)
