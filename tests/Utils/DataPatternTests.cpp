// Tests of the patterns that come from data: a bad or an overlong one is logged and compiles to
// nothing, one at the length bound still compiles and matches whole texts.
#include "Utils/DataPattern.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Returns only what this one call logged: the size of the global log is taken first and the text
// from there on is cut out. The outcome goes to *compiled and the compiled pattern to *expression.
std::string LogOf(const std::string& pattern, bool* compiled, std::regex* expression)
{
    const size_t before = g_Log.GetText().size();
    *compiled = CompileDataPattern(pattern, "test pattern", *expression);
    return g_Log.GetText().substr(before);
}
} // namespace

TEST(DataPatternTest, BadAndOverlongPatternsAreLoggedAndCompileToNothing)
{
    // The two characters left out make room for ".*", so this is exactly at the bound. The extra
    // "b" in the table goes one over it, which the expected message counts as 1001.
    const std::string atBound = std::string(kMaxDataPatternLength - 2, 'a') + ".*";
    const std::string overlong(200000, 'a');
    const struct
    {
        std::string pattern;
        bool compiles;
        const char* logged;
    } cases[] = {
        {"Window_glow_.*", true, ""},
        {"Window_glow_(", false, "Error: invalid test pattern \"Window_glow_(\"\n"},
        {atBound, true, ""},
        {atBound + "b", false,
         "Error: invalid test pattern of 1001 characters "
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaa...\"\n"},
        {overlong, false, "Error: invalid test pattern of 200000 characters \""},
    };
    for (const auto& c : cases)
    {
        bool compiled = false;
        std::regex expression;
        const std::string log = LogOf(c.pattern, &compiled, &expression);
        EXPECT_EQ(c.compiles, compiled) << c.pattern.size();
        // find("") succeeds on any log, so a case that expects silence needs its own check for an
        // empty text.
        if (*c.logged)
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        else
            EXPECT_EQ("", log);
    }
}

TEST(DataPatternTest, APatternAtTheBoundMatchesWholeTexts)
{
    std::regex expression;
    const std::string prefix(kMaxDataPatternLength - 2, 'a');
    ASSERT_TRUE(CompileDataPattern(prefix + ".*", "test pattern", expression));
    EXPECT_TRUE(MatchesWhole(prefix + "_01", expression));
    // A search would find the prefix after the "b"; the refusal shows that the match has to start
    // at the first character.
    EXPECT_FALSE(MatchesWhole("b" + prefix, expression));
}
