// Reading the screen-saver switches from the raw command line.
#include "settings/Program/CommandLine.h"

CommandLine ParseCommandLine(const char* commandLine)
{
    // TODO(entry)
    (void)commandLine;
    return CommandLine();
}
