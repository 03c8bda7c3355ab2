// Stands in for the installed renderer in the saver-run tests: records the command line and the
// working directory it was started with, then stays running until the test tells it to end.
//   COPPERGLEN_STANDIN_RECORD  the record file (default: beside the program, ".record.txt"
//                              added to its name); the file "<record>.end" ends the program
// The record holds two UTF-8 lines, "CommandLine: <line>" and "Directory: <directory>", and
// appears whole. Exit code 0 when told to end, 2 after a minute without being told.
#include <string>
#include <windows.h>

namespace
{
const DWORD kTimeoutMs = 60000;
const DWORD kPollMs = 50;

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
    return out;
}

std::wstring RecordPath()
{
    wchar_t path[32768] = {};
    const DWORD length = GetEnvironmentVariableW(L"COPPERGLEN_STANDIN_RECORD", path, 32768);
    if (length > 0 && length < 32768)
        return std::wstring(path, length);
    const DWORD own = GetModuleFileNameW(nullptr, path, 32768);
    return std::wstring(path, own) + L".record.txt";
}

std::wstring CurrentDirectory()
{
    wchar_t directory[32768] = {};
    const DWORD length = GetCurrentDirectoryW(32768, directory);
    return length < 32768 ? std::wstring(directory, length) : std::wstring();
}

// Written beside the record and moved into place, so a reader never sees half of it.
bool WriteRecord(const std::wstring& path, const std::string& text)
{
    const std::wstring part = path + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
    CloseHandle(file);
    return ok && MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::wstring record = RecordPath();
    const std::string text = "CommandLine: " + ToUtf8(GetCommandLineW()) +
                             "\nDirectory: " + ToUtf8(CurrentDirectory()) + "\n";
    if (!WriteRecord(record, text))
        return 3;
    const std::wstring endFile = record + L".end";
    for (DWORD waited = 0; waited < kTimeoutMs; waited += kPollMs)
    {
        if (GetFileAttributesW(endFile.c_str()) != INVALID_FILE_ATTRIBUTES)
            return 0;
        Sleep(kPollMs);
    }
    return 2;
}
