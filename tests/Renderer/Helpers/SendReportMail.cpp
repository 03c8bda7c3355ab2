// Test helper: mails a crash report of the given files as "Send Error Report" does, to the server
// the maker's key names. Usage: SendReportMail.exe SENDER-NAME FILE... Prints the log lines of the
// send; exits 0 when the server accepted the mail, 1 when not.
#include "D3DApplication/CrashMail.h"
#include "Utils/Log.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "Usage: SendReportMail.exe SENDER-NAME FILE...\n");
        return 2;
    }
    const std::vector<std::string> files(argv + 2, argv + argc);
    const CrashMailSettings settings = ReadCrashMailSettings();
    CrashMail mail;
    ComposeCrashReport(mail, files, argv[1], settings);
    const bool sent = SendCrashMail(mail, settings);
    std::fputs(g_Log.GetText().c_str(), stdout);
    return sent ? 0 : 1;
}
