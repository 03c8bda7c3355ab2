// The tuning control's programming interface: path resolution, value access, links of one
// to five parameters, alias rules and the removal of links by pattern or by owner.
#include "Utils/TuningControl.h"

#include "Utils/DataPattern.h"
#include "Utils/TuningTree.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

namespace
{
// Keeps named float parameters in a tree and passes their first values to stored callbacks. A
// dotted path is split into parts and looked up from the root, and a missing leaf is created on
// access. Links live in five multimaps, one per parameter count, with an entry under every path
// they listen to; CallLinks finds them by path and reads the values afresh. Writing through a
// value reference calls nothing, so a writer that wants the callbacks run must use CallLinks
// afterwards. While m_nCallDepth is above zero, removal by pattern or owner only marks entries,
// and the outermost CCallScope erases them.
std::vector<std::string> SplitPath(const std::string& path)
{
    // Empty parts stay: "a..b" names a branch with an empty name.
    std::vector<std::string> parts;
    boost::split(parts, path, boost::is_any_of("."));
    return parts;
}

// Patterns come from data; a bad one is reported and matches nothing.
const char* const kPatternKind = "pattern";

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
        // A backslash at the very end has nothing to escape and is dropped.
        if (++i == format.size())
            break;
        const char next = format[i];
        if (next < '0' || next > '9')
        {
            result += next;
            continue;
        }
        // Only one digit is read, so "\12" is sub-match 1 followed by a 2. With sub-match 1 equal
        // to "7", the format "layer\1.x" gives "layer7.x". A sub-match the expression does not
        // have adds nothing.
        const size_t group = static_cast<size_t>(next - '0');
        if (group < match.size())
            result += match.str(group);
    }
    return result;
}
} // namespace

// The lifetime pointer has a deleter that does nothing: it lets weak pointers tell whether this
// object still exists and never frees it.
TuningControl::TuningControl() : m_pRoot(new CBranch), m_pLifetime(this, [](TuningControl*) {})
{
    m_pRoot->isRoot = true;
    m_pLoader.reset(CreateStructLoader(*m_pRoot));
}

TuningControl::~TuningControl()
{
    // Expires the weak pointers first, so a TuningLinkOwner destroyed along with a callback below
    // finds no live tree and does not call back into a map being cleared. The loader was made from
    // the root and is destroyed before it; left to the member order, the root would go first,
    // since it is declared later.
    m_pLifetime.reset();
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
    // A new leaf starts with one value of 0. The lookup that follows counts on SetParameter having
    // placed a leaf at these parts.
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
    // The default is written only when the leaf is missing, so an existing value wins. The check
    // has to come before GetValueRef, which would itself create the leaf with 0.
    if (!Exists(path))
        FindOrCreateLeaf(path).values[0].value = defaultValue;
    return &GetValueRef(path);
}

// ---- links

TuningControl::CCallScope::CCallScope(TuningControl& tuning) : m_Tuning(tuning)
{
    ++m_Tuning.m_nCallDepth;
}

TuningControl::CCallScope::~CCallScope()
{
    // A callback may add or call links itself, which nests scopes. An inner scope going from 2 to
    // 1 erases nothing, as an outer loop may still stand on a marked entry.
    if (--m_Tuning.m_nCallDepth == 0 && m_Tuning.m_bLinksRemoved)
        m_Tuning.EraseRemovedLinks();
}

template <class F, size_t K> void TuningControl::InvokeEntry(const CLink<F, K>& link)
{
    if (link.removed)
        return;
    // Accessed from the last to the first, so missing ones are created in that order.
    std::array<float, K> values;
    // The index is unsigned, so it is tested before it is lowered: for K = 3 it runs 2, 1, 0. All
    // values are copied before the call, so the callback gets one consistent set even if it
    // changes parameters.
    for (size_t i = K; i-- > 0;)
        values[i] = GetValueRef(link.paths[i]);
    std::apply(link.callback, values);
}

// Entries added while the calls run may or may not be reached; removed ones are skipped.
template <class Map> void TuningControl::InvokeAll(Map& links)
{
    CCallScope scope(*this);
    for (auto it = links.begin(); it != links.end(); ++it)
        InvokeEntry(it->second);
}

template <class Map> void TuningControl::InvokeUnder(Map& links, const std::string& path)
{
    CCallScope scope(*this);
    const auto range = links.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        InvokeEntry(it->second);
}

template <class F, size_t K>
void TuningControl::StoreLink(std::multimap<std::string, CLink<F, K>>& links,
                              const std::vector<std::string>& paths, const F& callback,
                              const void* owner)
{
    CLink<F, K> link{callback, paths};
    link.owner = owner;
    // A link on three paths becomes three entries, each with the owner tag, so a call for any of
    // the paths finds it. CallAllLinks visits every entry and so calls such a link three times,
    // while the first call below is made once.
    for (const std::string& path : paths)
        links.emplace(path, link);
    CCallScope scope(*this);
    InvokeEntry(link);
}

void TuningControl::AddParameterLink(const std::string& p1, const Callback1& callback,
                                     const void* owner)
{
    StoreLink(m_Links1, {p1}, callback, owner);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const Callback2& callback, const void* owner)
{
    StoreLink(m_Links2, {p1, p2}, callback, owner);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const Callback3& callback,
                                     const void* owner)
{
    StoreLink(m_Links3, {p1, p2, p3}, callback, owner);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const std::string& p4,
                                     const Callback4& callback, const void* owner)
{
    StoreLink(m_Links4, {p1, p2, p3, p4}, callback, owner);
}

void TuningControl::AddParameterLink(const std::string& p1, const std::string& p2,
                                     const std::string& p3, const std::string& p4,
                                     const std::string& p5, const Callback5& callback,
                                     const void* owner)
{
    StoreLink(m_Links5, {p1, p2, p3, p4, p5}, callback, owner);
}

template <class Map> bool TuningControl::Listens(const Map& links, const std::string& path)
{
    const auto range = links.equal_range(path);
    // Entries marked during a call count as gone, though they are still in the map.
    return std::any_of(range.first, range.second,
                       [](const auto& entry) { return !entry.second.removed; });
}

bool TuningControl::HasLinks(const std::string& path) const
{
    return Listens(m_Links1, path) || Listens(m_Links2, path) || Listens(m_Links3, path) ||
           Listens(m_Links4, path) || Listens(m_Links5, path);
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

// While links are being called the entries stay, marked, so that no loop loses its place.
template <class Map, class Predicate>
void TuningControl::RemoveWhere(Map& links, const Predicate& predicate)
{
    for (auto it = links.begin(); it != links.end();)
    {
        if (!it->second.removed && predicate(it->first, it->second.owner))
        {
            if (m_nCallDepth > 0)
            {
                it->second.removed = true;
                m_bLinksRemoved = true;
            }
            else
            {
                // The erase returns the entry that follows, so the loop must not advance again.
                it = links.erase(it);
                continue;
            }
        }
        ++it;
    }
}

template <class Predicate> void TuningControl::RemoveLinksWhere(const Predicate& predicate)
{
    RemoveWhere(m_Links1, predicate);
    RemoveWhere(m_Links2, predicate);
    RemoveWhere(m_Links3, predicate);
    RemoveWhere(m_Links4, predicate);
    RemoveWhere(m_Links5, predicate);
}

void TuningControl::EraseRemovedLinks()
{
    m_bLinksRemoved = false;
    const auto removed = [](auto& links)
    {
        for (auto it = links.begin(); it != links.end();)
            it = it->second.removed ? links.erase(it) : std::next(it);
    };
    removed(m_Links1);
    removed(m_Links2);
    removed(m_Links3);
    removed(m_Links4);
    removed(m_Links5);
}

void TuningControl::RemoveParameterLinks(const std::string& pattern)
{
    std::regex expression;
    if (!CompileDataPattern(pattern, kPatternKind, expression))
        return;
    // The test is on the path an entry is stored under. If a link listens to a and b and only a
    // matches, the entry under b stays and still reads both values.
    RemoveLinksWhere([&expression](const std::string& path, const void*)
                     { return MatchesWhole(path, expression); });
}

void TuningControl::RemoveOwnerLinks(const void* owner)
{
    // Links without an owner carry null, so searching for null would remove all of them.
    if (!owner)
        return;
    RemoveLinksWhere([owner](const std::string&, const void* linkOwner)
                     { return linkOwner == owner; });
}

// ---- aliases

std::string TuningControl::ResolveAlias(const std::string& path) const
{
    for (const CAliasRule& rule : m_AliasRules)
    {
        std::smatch match;
        // Rules are tried in the order they were added and the first match decides. An empty
        // result stands for no alias, and AddParameterAlias then leaves the path alone.
        if (MatchesWhole(path, match, rule.expression))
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
    // Copies are taken before the erase destroys the originals. The path inside each copy has to
    // change along with the map key, because InvokeEntry reads the value through it. Links on
    // several parameters keep their paths.
    std::vector<CLink1> moved;
    for (auto it = range.first; it != range.second; ++it)
        if (!it->second.removed)
            moved.push_back(it->second);
    m_Links1.erase(range.first, range.second);
    for (CLink1& link : moved)
    {
        link.paths.front() = target;
        m_Links1.emplace(target, link);
    }
    FindOrCreateLeaf(source).MarkUnused();
}

void TuningControl::AddParameterAlias(const std::string& pattern, const std::string& format)
{
    const auto same = std::find_if(m_AliasRules.begin(), m_AliasRules.end(),
                                   [&](const CAliasRule& rule)
                                   { return rule.pattern == pattern && rule.format == format; });
    if (same == m_AliasRules.end())
    {
        std::regex expression;
        if (!CompileDataPattern(pattern, kPatternKind, expression))
            return;
        m_AliasRules.push_back(CAliasRule{pattern, expression, format});
    }

    // Moves are gathered first because moving changes the map being walked. The upper_bound step
    // skips further entries with the same path, so each path is resolved once.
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
    // Runs after all the moves: if a.x and b.x both map to c.x, the set holds c.x once and its
    // links are called in one pass. Links on several parameters that listen to the target are
    // called too.
    for (const std::string& target : targets)
    {
        GetValueRef(target);
        CallLinks(target);
    }
}

// ---- owners

const void* TuningLinkOwner::Tag(TuningControl& tuning)
{
    // An expired entry locks to null and cannot equal the address, so a new tree at the address of
    // a dead one is remembered anew.
    const auto known = std::find_if(m_Trees.begin(), m_Trees.end(),
                                    [&](const std::weak_ptr<TuningControl>& tree)
                                    { return tree.lock().get() == &tuning; });
    if (known == m_Trees.end())
        m_Trees.push_back(tuning.m_pLifetime);
    return this;
}

void TuningLinkOwner::RemoveLinks()
{
    // A successful lock shows that the tree lives but does not keep it alive, since the shared
    // pointer's deleter does nothing.
    for (const std::weak_ptr<TuningControl>& tree : m_Trees)
        if (std::shared_ptr<TuningControl> tuning = tree.lock())
            tuning->RemoveOwnerLinks(this);
    m_Trees.clear();
}
