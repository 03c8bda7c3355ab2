// The screen-saver file's command line: every line of a damaged text read as a whole process
// command line, program path and switches, the way Windows or a user may hand it over. Built
// into the 32-bit driver only, beside the settings program.
#include "FuzzTarget.h"

#include "settings/Program/CommandLine.h"

#include <algorithm>
#include <string>

namespace
{
void ReadCommandLines(Fuzz::FuzzContext&, const std::vector<uint8_t>& input)
{
    // The process gets its command line up to the first NUL.
    const std::string text(input.begin(), input.end());
    const std::string lines = text.substr(0, text.find('\0'));
    size_t start = 0;
    while (start <= lines.size())
    {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        ParseCommandLine(lines.substr(start, end - start).c_str());
        start = end + 1;
    }
    ParseCommandLine(lines.c_str());
}
} // namespace

static const bool registered = Fuzz::RegisterTarget({"command-line",
                                                     {"tests/Fuzz/seeds/command-line"},
                                                     "",
                                                     Fuzz::InputKind::Text,
                                                     ReadCommandLines});
