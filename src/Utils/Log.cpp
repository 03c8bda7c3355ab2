// The process log: time stamps, the in-memory copy, the line budget and the file.
#include "Utils/Log.h"

#include <cstdarg>
#include <vector>
#include <windows.h>

// Formats each message into one shared buffer, stamps its lines with the time and passes the
// result to Write, which either holds it back or sends it through WriteRaw to the in-memory text
// and the open file. Whether the next message needs a stamp at its front is remembered in
// m_bAtLineStart. The lock is recursive because these steps nest: PrintWithPrefix holds it while
// Write and WriteRaw take it again.
CLogFile g_Log;

namespace
{
char g_szMessageBuffer[CLog::kMessageBufferSize];
CLog::StampClock g_StampClock = nullptr;

LogTimeStamp LocalTimeStamp()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LogTimeStamp{st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

std::string FormatStamp(const LogTimeStamp& t)
{
    char stamp[40];
    snprintf(stamp, sizeof(stamp), "%02u:%02u:%02u:%04u - ", t.hour, t.minute, t.second,
             t.millisecond);
    return stamp;
}

const char kBudgetWarning[] = "WARNING! Maximum lines count was reached. Logging was suspended.\n";
} // namespace

// A null clock brings back the local time.
void CLog::SetStampClock(StampClock clock)
{
    g_StampClock = clock;
}

// Puts a stamp after each line break except one that ends the message: "a\nb\n" becomes "a\n", the
// stamp, "b\n". The first line's stamp is the caller's business, and a closing break leaves the
// next stamp to the next message.
std::string CLog::Stamp(const std::string& message, const LogTimeStamp& time)
{
    const std::string stamp = FormatStamp(time);
    std::string result;
    result.reserve(message.size() + stamp.size() * 2);
    size_t start = 0;
    for (size_t i = 0; i + 1 < message.size(); ++i)
    {
        if (message[i] != '\n')
            continue;
        result.append(message, start, i + 1 - start);
        result += stamp;
        start = i + 1;
    }
    result.append(message, start, std::string::npos);
    return result;
}

bool CLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool written = PrintWithPrefix("", format, args);
    va_end(args);
    return written;
}

// A macro because va_start must run in the variadic function itself; it relies on the last named
// parameter being called format.
#define LOG_PRINT_WITH_PREFIX(prefix)                                                              \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    const bool written = PrintWithPrefix(prefix, format, args);                                    \
    va_end(args);                                                                                  \
    return written

bool CLog::Error(const char* format, ...)
{
    LOG_PRINT_WITH_PREFIX("Error: ");
}

bool CLog::Critical(const char* format, ...)
{
    LOG_PRINT_WITH_PREFIX("ERROR: ");
}

bool CLog::Warning(const char* format, ...)
{
    LOG_PRINT_WITH_PREFIX("Warning: ");
}

bool CLog::Failed(const char* format, ...)
{
    LOG_PRINT_WITH_PREFIX("FAILED ");
}

bool CLog::Power(const char* format, ...)
{
    LOG_PRINT_WITH_PREFIX("PM: ");
}

#undef LOG_PRINT_WITH_PREFIX

bool CLog::PrintWithPrefix(const char* prefix, const char* format, va_list args)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // vsnprintf always terminates, so the line is cut at 14,996 characters, prefix included.
    const int written = snprintf(g_szMessageBuffer, sizeof(g_szMessageBuffer), "%s", prefix);
    const size_t offset = written < 0 ? 0 : static_cast<size_t>(written);
    const int n =
        vsnprintf(g_szMessageBuffer + offset, sizeof(g_szMessageBuffer) - offset, format, args);
    // A negative result is a formatting failure, after which the buffer's text is not to be relied
    // on, so only the prefix is kept. A result beyond the buffer's size just means a cut line.
    if (n < 0)
        g_szMessageBuffer[offset] = 0;
    std::string message(g_szMessageBuffer);
    const LogTimeStamp now = g_StampClock ? g_StampClock() : LocalTimeStamp();
    // The stamped text may outgrow the shared buffer; it is kept whole in its own string.
    std::string stamped = (m_bAtLineStart ? FormatStamp(now) : std::string()) + Stamp(message, now);
    // A message without a closing line break, a cut one included, is continued by the next message
    // on the same line without a new stamp.
    m_bAtLineStart = !message.empty() && message.back() == '\n';
    return Write(stamped);
}

// Stamps the text already in the shared buffer, in place, so here the stamped text is cut to the
// buffer's size. The result tells whether the unstamped text ended its line.
bool CLog::AddTimeStamps(bool atLineStart)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    std::string message(g_szMessageBuffer);
    const LogTimeStamp now = g_StampClock ? g_StampClock() : LocalTimeStamp();
    std::string stamped = (atLineStart ? FormatStamp(now) : std::string()) + Stamp(message, now);
    snprintf(g_szMessageBuffer, sizeof(g_szMessageBuffer), "%s", stamped.c_str());
    return !message.empty() && message.back() == '\n';
}

CLogFile::~CLogFile()
{
    if (m_bFileOpen)
        Close();
}

bool CLogFile::Open(const char* path)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The new file is opened before the old one is closed, so a failed call leaves the current log
    // running.
    FILE* file = fopen(path, "w+");
    if (!file)
        return false;
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = file;
    m_bFileOpen = true;
    std::vector<char> full(65536);
    DWORD n = GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
    // GetFullPathNameA gives 0 on failure and the needed size when the buffer is too small; in
    // both cases the path is kept as it was passed.
    m_strName = (n > 0 && n < full.size()) ? std::string(full.data(), n) : std::string(path);
    return true;
}

void CLogFile::WriteRaw(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The memory copy grows even while no file is open; such text is not written to a file opened
    // later.
    m_strText += text;
    if (!m_bFileOpen)
        return;
    fwrite(text.data(), 1, text.size(), m_pFile);
    // Flushing after each write hands the text to the system, so it survives a crash of the
    // process.
    fflush(m_pFile);
}

bool CLogFile::Write(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Zero means suspended: only the latest kKeepCount messages are held, the oldest dropped
    // first.
    if (m_nMaxLines == 0)
    {
        if (m_HeldBack.size() >= static_cast<size_t>(kKeepCount))
            m_HeldBack.pop_front();
        m_HeldBack.push_back(text);
        return true;
    }
    WriteRaw(text);
    // The budget counts calls, not line breaks, and a negative one never runs down. With 2 left,
    // the second call writes its text and then the warning, and the third is held back.
    if (m_nMaxLines > 0 && --m_nMaxLines == 0)
        WriteRaw(kBudgetWarning);
    return true;
}

bool CLogFile::Close()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = nullptr;
    m_bFileOpen = false;
    return true;
}

std::string CLogFile::GetText()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_strText;
}

void CLogFile::SetMaxLines(int maxLines)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_nMaxLines = maxLines;
    // Only -1 releases the held-back messages, oldest first; they go straight to WriteRaw. Any
    // other value leaves them waiting.
    if (maxLines != -1)
        return;
    for (const std::string& text : m_HeldBack)
        WriteRaw(text);
    m_HeldBack.clear();
}
