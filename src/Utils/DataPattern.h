// Regular expressions that come from data (tuning rules, effect templates, object lists): a bad
// one is logged and matches nothing, and a match too complex for the library counts as none.
#pragma once

#include <cstddef>
#include <regex>
#include <string>

// The longest pattern compiled: the library's compiler recurses once per element of a pattern,
// and a much longer one would run out of stack. Data patterns are names, far shorter.
constexpr size_t kMaxDataPatternLength = 1000;

// ECMAScript grammar, case-sensitive. False, after the line "Error: invalid <kind> \"<pattern>\"",
// when the pattern is not a valid expression; false after "Error: invalid <kind> of N
// characters \"<its first 60>...\"" when it is longer than kMaxDataPatternLength.
bool CompileDataPattern(const std::string& pattern, const char* kind, std::regex& expression);

// The whole text matches.
bool MatchesWhole(const std::string& text, const std::regex& expression);
bool MatchesWhole(const std::string& text, std::smatch& match, const std::regex& expression);
