// Regular expressions that come from data (tuning rules, effect templates, object lists): a bad
// one is logged and matches nothing, and a match too complex for the library counts as none.
#pragma once

#include <regex>
#include <string>

// ECMAScript grammar, case-sensitive. False, after the line "Error: invalid <kind> \"<pattern>\"",
// when the pattern is not a valid expression.
bool CompileDataPattern(const std::string& pattern, const char* kind, std::regex& expression);

// The whole text matches.
bool MatchesWhole(const std::string& text, const std::regex& expression);
bool MatchesWhole(const std::string& text, std::smatch& match, const std::regex& expression);
