// The nesting depth measured ahead of TinyXML: what counts as a level and what is passed over.
#include "Utils/XmlNesting.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Runs the nesting counter over a table of small texts, then over length limits and a very deep
// text. The depth is the largest number of start tags open at once, so closed siblings do not add
// up.
TEST(XmlNestingTest, CountsOpenStartTagsAndPassesOverTheRest)
{
    struct Case
    {
        const char* text;
        size_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a><b><c/></b></a>", 2},
        {"<a></a><b><c></c></b>", 2},
        {"<?xml version=\"1.0\"?><!DOCTYPE x><a/>", 0},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<a v=\"x>y\" w='<z>'><b/></a>", 1},
        {"<a v=\"/\">", 1},
        {"<a><b><c>unclosed", 3},
        {"</x></x><a>", 1},
        {"<a v=\"never closed", 1},
        {"<!-- never closed <a><b>", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.depth, XmlNestingDepth(c.text, std::char_traits<char>::length(c.text)))
            << c.text;
}

TEST(XmlNestingTest, StopsAtTheGivenLengthAndTakesNoText)
{
    const std::string text = "<a><b><c>";
    // The first six characters hold two of the three tags, so the terminator further on must not
    // matter.
    EXPECT_EQ(2u, XmlNestingDepth(text.c_str(), 6));
    EXPECT_EQ(0u, XmlNestingDepth(nullptr, 10));
    std::string deep;
    // A counter that called itself once per level could run out of stack at this depth.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ(100000u, XmlNestingDepth(deep.data(), deep.size()));
}
} // namespace
