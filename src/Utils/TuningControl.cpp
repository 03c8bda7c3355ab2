// The tuning control's programming interface: path resolution, value access, links of one
// to five parameters, alias rules and the removal of links by pattern.
#include "Utils/TuningControl.h"

#include "Utils/Log.h"
#include "Utils/TuningTree.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <array>
#include <set>
#include <tuple>
#include <utility>

namespace
{
std::vector<std::string> SplitPath(const std::string& path)
{
    // Empty parts stay: "a..b" names a branch with an empty name.
    std::vector<std::string> parts;
    boost::split(parts, path, boost::is_any_of("."));
    return parts;
}

// Patterns come from data; a bad one is reported and matches nothing.
bool Compile(const std::string& pattern, std::regex& expression)
{
    try
    {
        expression = std::regex(pattern, std::regex::ECMAScript);
        return true;
    }
    catch (const std::regex_error&)
    {
        g_Log.Error("invalid pattern \"%s\"\n", pattern.c_str());
        return false;
    }
}

// A pattern too complex for a path counts as no match rather than escaping into the caller.
bool FullMatch(const std::string& text, std::smatch& match, const std::regex& expression)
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

// sed-style replacement: "&" is the whole match, "\n" sub-match n, "\x" the character x.
std::string ApplySedFormat(const std::string& format, const std::smatch& match)
{
    std::string result;
    for (size_t i = 0; i < format.size(); ++i)
    {
        const char c = format[i];
        if (c == '&')
        {
            result += match.str(0);
            continue;
        }
        if (c != '\\')
        {
            result += c;
            continue;
        }
        if (++i == format.size())
            break;
        const char next = format[i];
        if (next < '0' || next > '9')
        {
            result += next;
            continue;
        }
        const size_t group = static_cast<size_t>(next - '0');
        if (group < match.size())
            result += match.str(group);
    }
    return result;
}
} // namespace

TuningControl::TuningControl() : m_pRoot(new CBranch)
{
    m_pRoot->isRoot = true;
    m_pLoader.reset(CreateStructLoader(*m_pRoot));
}

TuningControl::~TuningControl()
{
    m_pLoader.reset();
    m_AliasRules.clear();
    m_Links5.clear();
    m_Links4.clear();
    m_Links3.clear();
    m_Links2.clear();
    m_Links1.clear();
}

TuningControl::CLeaf& TuningControl::FindOrCreateLeaf(const std::string& path)
{
    const std::vector<std::string> parts = SplitPath(path);
    if (CLeaf* leaf = m_pRoot->FindLeafByPath(parts))
        return *leaf;
    m_pRoot->SetParameter(parts, CParameterInfo(), std::vector<float>(1, 0.0f));
    return *m_pRoot->FindLeafByPath(parts);
}

float& TuningControl::GetValueRef(const std::string& path)
{
    CLeaf& leaf = FindOrCreateLeaf(path);
    leaf.info.unused = false;
    // Code may have assigned a leaf without values; readers always need a first one.
    if (leaf.values.empty())
        leaf.values.emplace_back(0.0f, leaf.info);
    return leaf.values[0].value;
}

bool TuningControl::Exists(const std::string& path) const
{
    return m_pRoot->FindLeafByPath(SplitPath(path)) != nullptr;
}

float* TuningControl::GetValue(const std::string& path, float defaultValue)
{
    if (!Exists(path))
        FindOrCreateLeaf(path).values[0].value = defaultValue;
    return &GetValueRef(path);
}

// ---- links

void TuningControl::InvokeEntry(const std::string& path, const Callback1& callback)
{
    callback(GetValueRef(path));
}

template <class F, size_t K>
void TuningControl::InvokeEntry(const std::string&, const CLink<F, K>& link)
{
    // Accessed from the last to the first, so missing ones are created in that order.
    std::array<float, K> values;
    for (size_t i = K; i-- > 0;)
        values[i] = GetValueRef(link.paths[i]);
    std::apply(link.callback, values);
}

template <class Map> void TuningControl::InvokeAll(Map& links)
{
    for (auto it = links.begin(); it != links.end(); ++it)
        InvokeEntry(it->first, it->second);
}

template <class Map> void TuningControl::InvokeUnder(Map& links, const std::string& path)
{
    const auto range = links.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        InvokeEntry(it->first, it->second);
}

template <class F, size_t K>
void TuningControl::StoreLink(std::multimap<std::string, CLink<F, K>>& links,
                              const std::vector<std::string>& paths, const F& callback)
{
    const CLink<F, K> link{callback, paths};
    for (const std::string& path : paths)
        links.emplace(path, link);
    InvokeEntry(paths.front(), link);
}

void TuningControl::AddParameterLink(const std::string& p1, const Callback1& callback)
{
    m_Links1.emplace(p1, callback);
    InvokeEntry(p1, callback);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const Callback2& callback)
{
    StoreLink(m_Links2, {p1, p2}, callback);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const Callback3& callback)
{
    StoreLink(m_Links3, {p1, p2, p3}, callback);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const std::string& p4,
                                     const Callback4& callback)
{
    StoreLink(m_Links4, {p1, p2, p3, p4}, callback);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const std::string& p4,
                                     const std::string& p5, const Callback5& callback)
{
    StoreLink(m_Links5, {p1, p2, p3, p4, p5}, callback);
}

void TuningControl::CallLinks(const std::string& path)
{
    InvokeUnder(m_Links1, path);
    InvokeUnder(m_Links2, path);
    InvokeUnder(m_Links3, path);
    InvokeUnder(m_Links4, path);
    InvokeUnder(m_Links5, path);
}

void TuningControl::CallAllLinks()
{
    InvokeAll(m_Links1);
    InvokeAll(m_Links2);
    InvokeAll(m_Links3);
    InvokeAll(m_Links4);
    InvokeAll(m_Links5);
}

// ---- aliases

std::string TuningControl::ResolveAlias(const std::string& path) const
{
    for (const CAliasRule& rule : m_AliasRules)
    {
        std::smatch match;
        if (FullMatch(path, match, rule.expression))
            return ApplySedFormat(rule.format, match);
    }
    return std::string();
}

void TuningControl::MoveSingleLinks(const std::string& source, const std::string& target)
{
    // A rule that maps a path onto itself leaves its links where they are.
    if (source == target)
        return;
    const auto range = m_Links1.equal_range(source);
    std::vector<Callback1> moved;
    for (auto it = range.first; it != range.second; ++it)
        moved.push_back(it->second);
    m_Links1.erase(range.first, range.second);
    for (const Callback1& callback : moved)
        m_Links1.emplace(target, callback);
    FindOrCreateLeaf(source).MarkUnused();
}

void TuningControl::AddParameterAlias(const std::string& pattern, const std::string& format)
{
    std::regex expression;
    if (!Compile(pattern, expression))
        return;
    m_AliasRules.push_back(CAliasRule{expression, format});

    std::vector<std::pair<std::string, std::string>> moves;
    std::set<std::string> targets;
    for (auto it = m_Links1.begin(); it != m_Links1.end(); it = m_Links1.upper_bound(it->first))
    {
        std::string target = ResolveAlias(it->first);
        if (target.empty())
            continue;
        moves.emplace_back(it->first, target);
        targets.insert(target);
    }
    for (const auto& move : moves)
        MoveSingleLinks(move.first, move.second);
    for (const std::string& target : targets)
    {
        GetValueRef(target);
        CallLinks(target);
    }
}

template <class Map> void TuningControl::EraseMatching(Map& links, const std::regex& expression)
{
    for (auto it = links.begin(); it != links.end();)
    {
        std::smatch match;
        if (FullMatch(it->first, match, expression))
            it = links.erase(it);
        else
            ++it;
    }
}

void TuningControl::RemoveParameterLinks(const std::string& pattern)
{
    std::regex expression;
    if (!Compile(pattern, expression))
        return;
    EraseMatching(m_Links1, expression);
    EraseMatching(m_Links2, expression);
    EraseMatching(m_Links3, expression);
    EraseMatching(m_Links4, expression);
    EraseMatching(m_Links5, expression);
}
