// The tuning tree's nodes: insertion and lookup, value texts, line counting and the drawing
// of the tree's lines around the display's cursor.
#include "Utils/TuningTree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Keeps parameters in a tree of named branches and leaves and shows it as a list of numbered
// lines. SetParameter walks or creates the branches of a path and hands the data to a leaf, which
// builds its values from it. For display, each node counts its visible lines, and drawing, finding
// a line's node and finding a node's line all rely on those counts. They therefore have to visit
// children in the same order, branches before leaves, and agree on what is hidden or collapsed.
// The selected flags and the cursor line decide what is highlighted and which lines are near
// enough to draw.
typedef TuningControl::CBranch CBranch;
typedef TuningControl::CLeaf CLeaf;
typedef TuningControl::CValue CValue;
typedef TuningControl::CLineItem CLineItem;
typedef TuningControl::CParameterInfo CParameterInfo;

namespace
{
std::string FormatText(const char* format, double value)
{
    // Wide enough for "%.10f" of the largest float.
    char buffer[80];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

// Truncates toward zero; values beyond the int range saturate instead of being undefined.
int TruncateToInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The constant rounds to 2147483648 as a float. The largest float below it is 2147483520,
    // which fits an int.
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

// The root's path is empty, so top-level names get no leading dot.
std::string ChildPath(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "." + name;
}

// Sums are capped at 1. A highlighted colour is fully opaque: both alphas are ignored.
TextColor Highlight(const TextColor& color, const TextColor& add, bool highlighted)
{
    if (!highlighted)
        return color;
    TextColor result;
    result.r = std::min(color.r + add.r, 1.0f);
    result.g = std::min(color.g + add.g, 1.0f);
    result.b = std::min(color.b + add.b, 1.0f);
    result.a = 1.0f;
    return result;
}

// With a distance of 3 up to seven lines pass, the cursor's and three on each side. The wider type
// keeps the subtraction from overflowing.
bool InWindow(const TuningDrawParams& style, int line, int cursorLine)
{
    return std::abs(static_cast<long long>(line) - cursorLine) <= style.showedParametersDispl;
}

// Queues the texts of one display line one after another and draws their backgrounds.
class LineWriter
{
public:
    LineWriter(ITextSink& sink, const TuningDrawParams& style, int line, int depth, int cursorLine)
        : m_Sink(sink), m_Style(style)
    {
        m_Height = static_cast<float>(sink.GetLineHeight()) * style.fontScale;
        m_Start = style.posX + static_cast<float>(depth * style.tabShift);
        m_X = m_Start;
        m_Y = style.posY + static_cast<float>(line - cursorLine) * m_Height;
    }

    // Each text starts where the previous one ended, so the order of the calls is the order on
    // screen.
    void Add(const std::string& text, const TextColor& color)
    {
        m_X += static_cast<float>(m_Sink.AddText(text, m_X, m_Y, color, m_Style.fontScale));
    }

    float GetX() const { return m_X; }

    // A background from the line's text start to the given end of text.
    void Background(float right)
    {
        if (!m_Style.enableBackground)
            return;
        const float mx = m_Style.backgroundDisplX, my = m_Style.backgroundDisplY;
        m_Sink.DrawRect(static_cast<int>(m_Start - mx), static_cast<int>(m_Y - my),
                        static_cast<int>(right + mx), static_cast<int>(m_Y + m_Height + my),
                        m_Style.backgroundColor);
    }

private:
    ITextSink& m_Sink;
    const TuningDrawParams& m_Style;
    float m_Height, m_Start, m_X, m_Y;
};
} // namespace

// ---- CParameterInfo, CValue

void CParameterInfo::Reset()
{
    stepExponent = 0;
    // Gives an enum tolerance of 0.000005 unless the line states a precision.
    precision = -5;
    maxValue = 0;
    hasMax = false;
    minValue = 0;
    hasMin = false;
    enumEntries.clear();
    type = kFloat;
    isVector = false;
    unused = false;
}

CValue::CValue(float v, const CParameterInfo& description)
    : value(v), info(description), showEnumName(false)
{
    // Evaluated in the body, once value and info are set. The flag is not updated later, so it
    // records whether the initial value had a name.
    showEnumName = FindEnumIndex() != -1;
}

// Finds the first entry closer than half of ten to the power of precision. With precision -2 the
// tolerance is 0.005, so 1.004 matches an entry of 1 and 1.006 does not.
int CValue::FindEnumIndex() const
{
    const float tolerance = 0.5f * std::pow(10.0f, static_cast<float>(info.precision));
    for (size_t i = 0; i < info.enumEntries.size(); ++i)
    {
        if (std::fabs(value - info.enumEntries[i].value) < tolerance)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CValue::GetText() const
{
    // Enum names take priority over the type. If value has since moved away from every entry, the
    // placeholder is shown.
    if (showEnumName)
    {
        const int index = FindEnumIndex();
        return index < 0 ? "--Undefined--" : info.enumEntries[index].name;
    }
    if (info.type == CParameterInfo::kInt)
        return std::to_string(TruncateToInt(value));
    if (info.type == CParameterInfo::kBool)
        return std::fabs(value) > 1e-10f ? "true" : "false";
    return FormatText("%.10f", value);
}

// ---- CLeaf

void CLeaf::Assign(const CParameterInfo& description, const std::vector<float>& newValues)
{
    info = description;
    if (info.type == CParameterInfo::kInt)
    {
        // An int steps by at least 1, so a step of 0.1 with exponent -1 becomes exponent 0.
        // Precision 0 lets enum entries match within 0.5.
        info.stepExponent = std::max(info.stepExponent, 0);
        info.precision = std::max(info.precision, 0);
    }
    else if (info.type == CParameterInfo::kBool)
    {
        info.stepExponent = 0;
        info.precision = 0;
    }
    values.clear();
    values.reserve(newValues.size());
    // Values are bound to the leaf's own info, not to the description passed in, which the loader
    // resets for the next line.
    for (float v : newValues)
        values.emplace_back(v, info);
}

int CLeaf::CountVisibleLines() const
{
    if (!IsVisible())
        return 0;
    // An expanded vector has a header line and one line per value: three values take four lines.
    if (info.isVector && expanded)
        return static_cast<int>(values.size()) + 1;
    return 1;
}

CLineItem CLeaf::GetLineItem(int line, const std::string& path)
{
    CLineItem item;
    item.node = this;
    item.valueIndex = info.isVector ? line - 1 : 0;
    item.path = path;
    return item;
}

bool CLeaf::IsLineHighlighted(int valueIndex) const
{
    // Both tests are needed, since ClearSelection resets selected but leaves selectedValue as it
    // was.
    return selected && selectedValue == valueIndex;
}

std::string CLeaf::FormatLikeValue(float v) const
{
    // A temporary value applies the leaf's type and enum names, so a bound that matches an entry
    // is shown by its name.
    return CValue(v, info).GetText();
}

// The full text appears only on the cursor's line. An int with step exponent 1, a minimum of 0 and
// no maximum gives "(10 [0 - ..])".
std::string CLeaf::GetDetails(bool highlighted) const
{
    if (!highlighted)
        return "(..)";
    std::string text =
        "(" + FormatLikeValue(std::pow(10.0f, static_cast<float>(info.stepExponent)));
    if (info.hasMin || info.hasMax)
    {
        text += " [";
        text += info.hasMin ? FormatLikeValue(info.minValue) : "..";
        text += " - ";
        text += info.hasMax ? FormatLikeValue(info.maxValue) : "..";
        text += "]";
    }
    return text + ")";
}

void CLeaf::Draw(ITextSink& sink, const TuningDrawParams& style, int line, int depth,
                 const std::string& name, int cursorLine)
{
    if (!IsVisible())
        return;
    const bool isBool = info.type == CParameterInfo::kBool;
    if (InWindow(style, line, cursorLine))
    {
        // The header line of a vector carries value index -1, a scalar's line 0.
        const bool highlighted = IsLineHighlighted(info.isVector ? -1 : 0);
        const TextColor leafColor = Highlight(style.leafColor, style.activeAdd, highlighted);
        LineWriter writer(sink, style, line, depth, cursorLine);
        if (info.isVector)
            writer.Add(expanded ? "- " : "+ ", leafColor);
        writer.Add(name, leafColor);
        const float nameEnd = writer.GetX();
        if (!info.isVector)
        {
            writer.Add(" = ", leafColor);
            writer.Add(values.empty() ? std::string() : values[0].GetText(),
                       Highlight(style.valueColor, style.activeAdd, highlighted));
        }
        writer.Add(" ", leafColor);
        if (!isBool)
            writer.Add(GetDetails(highlighted),
                       Highlight(style.detailColor, style.activeAdd, highlighted));
        // Both rectangles start at the line's beginning: the first ends after the name, the second
        // covers the whole line.
        writer.Background(nameEnd);
        writer.Background(writer.GetX());
    }
    if (!info.isVector || !expanded)
        return;
    // Checked line by line even when the header was outside the window, because a long vector can
    // have its header far above the cursor and its values near it.
    for (size_t k = 0; k < values.size(); ++k)
    {
        const int valueLine = line + 1 + static_cast<int>(k);
        if (!InWindow(style, valueLine, cursorLine))
            continue;
        const bool highlighted = IsLineHighlighted(static_cast<int>(k));
        LineWriter writer(sink, style, valueLine, depth + 1, cursorLine);
        writer.Add("[" + std::to_string(k) + "] = ",
                   Highlight(style.leafColor, style.activeAdd, highlighted));
        writer.Add(values[k].GetText(), Highlight(style.valueColor, style.activeAdd, highlighted));
        writer.Background(writer.GetX());
    }
}

// ---- CBranch

bool CBranch::IsVisible() const
{
    if (isRoot)
        return true;
    for (const auto& b : branches)
    {
        if (b.second.IsVisible())
            return true;
    }
    for (const auto& l : leaves)
    {
        if (l.second.IsVisible())
            return true;
    }
    return false;
}

// Branches store no mark of their own; they vanish once all their leaves are hidden. Assign shows
// a leaf again if its new description lacks the mark.
void CBranch::MarkUnused()
{
    for (auto& b : branches)
        b.second.MarkUnused();
    for (auto& l : leaves)
        l.second.MarkUnused();
}

int CBranch::CountVisibleLines() const
{
    if (!IsVisible())
        return 0;
    if (!IsExpanded())
        return 1;
    // The branch's own line comes first. Hidden children add 0, so they take no number.
    int count = 1;
    for (const auto& b : branches)
        count += b.second.CountVisibleLines();
    for (const auto& l : leaves)
        count += l.second.CountVisibleLines();
    return count;
}

// The line is relative to this branch, 0 being the branch itself. It does not test for expansion,
// so the caller must keep the line below CountVisibleLines.
CLineItem CBranch::GetLineItem(int line, const std::string& path)
{
    if (line == 0)
    {
        CLineItem item;
        item.node = this;
        item.valueIndex = -1;
        item.path = path;
        return item;
    }
    int first = 1;
    for (auto& b : branches)
    {
        const int count = b.second.CountVisibleLines();
        if (line < first + count)
            return b.second.GetLineItem(line - first, ChildPath(path, b.first));
        first += count;
    }
    for (auto& l : leaves)
    {
        const int count = l.second.CountVisibleLines();
        if (line < first + count)
            return l.second.GetLineItem(line - first, ChildPath(path, l.first));
        first += count;
    }
    // A line past the end gives an item with a null node.
    return CLineItem();
}

void CBranch::Draw(ITextSink& sink, const TuningDrawParams& style, int line, int depth,
                   const std::string& name, int cursorLine)
{
    if (!IsVisible())
        return;
    if (InWindow(style, line, cursorLine))
    {
        const TextColor color = Highlight(style.branchColor, style.activeAdd, selected);
        LineWriter writer(sink, style, line, depth, cursorLine);
        writer.Add(IsExpanded() ? "- " : "+ ", color);
        writer.Add(name, color);
        writer.Background(writer.GetX());
    }
    // Children are visited even if this line lies outside the window, as theirs may be inside it.
    if (!IsExpanded())
        return;
    int next = line + 1;
    for (auto& b : branches)
    {
        b.second.Draw(sink, style, next, depth + 1, b.first, cursorLine);
        // The count must match what the child's Draw covers, or the following lines would shift.
        next += b.second.CountVisibleLines();
    }
    for (auto& l : leaves)
    {
        l.second.Draw(sink, style, next, depth + 1, l.first, cursorLine);
        next += l.second.CountVisibleLines();
    }
}

CBranch* CBranch::FindBranch(const std::string& name)
{
    // Removing const is valid because this overload is called on a non-const object.
    return const_cast<CBranch*>(static_cast<const CBranch*>(this)->FindBranch(name));
}

const CBranch* CBranch::FindBranch(const std::string& name) const
{
    for (const auto& b : branches)
    {
        if (b.first == name)
            return &b.second;
    }
    return nullptr;
}

CLeaf* CBranch::FindLeaf(const std::string& name)
{
    return const_cast<CLeaf*>(static_cast<const CBranch*>(this)->FindLeaf(name));
}

const CLeaf* CBranch::FindLeaf(const std::string& name) const
{
    for (const auto& l : leaves)
    {
        if (l.first == name)
            return &l.second;
    }
    return nullptr;
}

CLeaf* CBranch::FindLeafByPath(const std::vector<std::string>& parts)
{
    return const_cast<CLeaf*>(static_cast<const CBranch*>(this)->FindLeafByPath(parts));
}

const CLeaf* CBranch::FindLeafByPath(const std::vector<std::string>& parts) const
{
    // Guards the back() call below, which needs at least one part.
    if (parts.empty())
        return nullptr;
    const CBranch* branch = this;
    // Every part but the last must name a branch. Writing i + 1 avoids the wrap-around of size() -
    // 1.
    for (size_t i = 0; i + 1 < parts.size() && branch; ++i)
        branch = branch->FindBranch(parts[i]);
    return branch ? branch->FindLeaf(parts.back()) : nullptr;
}

// Creates the branches a path lacks and updates an existing leaf in place, so pointers to it stay
// valid. Branches and leaves are separate lists, so one name may occur in both.
void CBranch::SetParameter(const std::vector<std::string>& parts, const CParameterInfo& description,
                           const std::vector<float>& values)
{
    if (parts.empty())
        return;
    CBranch* branch = this;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        CBranch* next = branch->FindBranch(parts[i]);
        if (!next)
        {
            // Nodes can be neither copied nor moved, so the pair must be built in place inside the
            // list.
            branch->branches.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts[i]),
                                          std::forward_as_tuple());
            next = &branch->branches.back().second;
        }
        branch = next;
    }
    CLeaf* leaf = branch->FindLeaf(parts.back());
    if (!leaf)
    {
        branch->leaves.emplace_back(std::piecewise_construct, std::forward_as_tuple(parts.back()),
                                    std::forward_as_tuple());
        leaf = &branch->leaves.back().second;
    }
    leaf->Assign(description, values);
}

// Clears the whole subtree, so that SelectNode can then mark a single node.
void CBranch::ClearSelection()
{
    selected = false;
    for (auto& b : branches)
        b.second.ClearSelection();
    for (auto& l : leaves)
        l.second.selected = false;
}

// Opens branches from the top down and stops at the first missing one, leaving those above it
// open. This branch itself is not changed.
void CBranch::ExpandPath(const std::vector<std::string>& parts)
{
    CBranch* branch = this;
    for (const std::string& part : parts)
    {
        branch = branch->FindBranch(part);
        if (!branch)
            return;
        branch->SetExpanded(true);
    }
}

int CBranch::FindLineIndex(const std::vector<std::string>& parts, int valueIndex) const
{
    return FindLineIndex(parts.begin(), parts.end(), valueIndex);
}

// The result is relative to this branch and counts as if the branches on the path were open, which
// is why SelectNode calls ExpandPath first.
int CBranch::FindLineIndex(std::vector<std::string>::const_iterator first,
                           std::vector<std::string>::const_iterator last, int valueIndex) const
{
    if (first == last)
        return 0;
    int lines = 0;
    for (const auto& b : branches)
    {
        if (b.first == *first)
        {
            if (!b.second.IsVisible())
                return INT_MIN;
            return b.second.FindLineIndex(first + 1, last, valueIndex) + lines + 1;
        }
        lines += b.second.CountVisibleLines();
    }
    // A branch in the middle of the path is missing, and leaves have no children to search.
    if (last - first > 1)
        return INT_MIN;
    for (const auto& l : leaves)
    {
        if (l.first == *first)
        {
            if (!l.second.IsVisible())
                return INT_MIN;
            return l.second.info.isVector ? lines + 2 + valueIndex : lines + 1;
        }
        lines += l.second.CountVisibleLines();
    }
    // An unknown last name gives this branch's own line, so the cursor lands on the deepest branch
    // found.
    return 0;
}
