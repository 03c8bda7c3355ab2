// Compiling and matching regular expressions that come from data.
#include "Utils/DataPattern.h"

#include "Utils/Log.h"

// Turns the exceptions of std::regex into return values, for patterns that do not compile and for
// matches the library gives up on, and tests a pattern's length before the library sees it.
bool CompileDataPattern(const std::string& pattern, const char* kind, std::regex& expression)
{
    if (pattern.size() > kMaxDataPatternLength)
    {
        g_Log.Error("invalid %s of %u characters \"%.60s...\"\n", kind,
                    static_cast<unsigned>(pattern.size()), pattern.c_str());
        return false;
    }
    try
    {
        // The assignment follows a successful construction, so a rejected pattern leaves the
        // caller's expression unchanged.
        expression = std::regex(pattern, std::regex::ECMAScript);
        return true;
    }
    catch (const std::regex_error&)
    {
        g_Log.Error("invalid %s \"%s\"\n", kind, pattern.c_str());
        return false;
    }
}

bool MatchesWhole(const std::string& text, const std::regex& expression)
{
    std::smatch match;
    return MatchesWhole(text, match, expression);
}

bool MatchesWhole(const std::string& text, std::smatch& match, const std::regex& expression)
{
    try
    {
        return std::regex_match(text, match, expression);
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}
