// The nodes of the tuning tree: branches, leaves with their values and descriptions, the
// line items of the on-screen display and the style it is drawn with.
#pragma once

#include "Utils/TextSink.h"
#include "Utils/TuningControl.h"

#include <list>
#include <string>
#include <utility>
#include <vector>

// The display's style, filled every frame from the "Tuning." parameters.
struct TuningDrawParams
{
    TextColor activeAdd; // added to a colour to highlight the cursor's line
    TextColor branchColor;
    TextColor leafColor;
    TextColor valueColor;
    TextColor detailColor;
    TextColor backgroundColor;
    TextColor filterColor;
    TextColor pathColor;
    bool enableBackground = false;
    // How far a background reaches beyond the text on each side, horizontally and vertically.
    float backgroundDisplX = 0, backgroundDisplY = 0;
    // The shift to the right for each level of depth.
    int tabShift = 0;
    float fontScale = 1;
    // The place of the cursor's line at depth 0, not of the top of the display.
    float posX = 0, posY = 0;
    int showedParametersDispl = 0; // lines shown on each side of the cursor line
};

// What one line of the control file says about a parameter. The loader fills one and each leaf
// keeps its own copy, to which the leaf's values refer.
class TuningControl::CParameterInfo
{
public:
    enum
    {
        kFloat = 0,
        kInt = 1,
        kBool = 2
    };
    struct EnumEntry
    {
        std::string name;
        float value;
    };

    // The numeric fields have no initializers, so construction relies on Reset to set them.
    CParameterInfo() { Reset(); }
    void Reset();

    // The step is ten to this power: -1 means 0.1.
    int stepExponent;
    // A power of ten too; half of it is the tolerance for matching enum entries.
    int precision;
    // Meaningful only while hasMax is set, as minValue is with hasMin. Assign does not force
    // values into these bounds.
    float maxValue;
    bool hasMax;
    float minValue;
    bool hasMin;
    std::vector<EnumEntry> enumEntries;
    int type;
    bool isVector;
    // Hides the leaf from display and line counts; lookups still find it.
    bool unused;
};

class TuningControl::CValue
{
public:
    CValue(float v, const CParameterInfo& description);

    std::string GetText() const;
    int FindEnumIndex() const;

    float value;
    // A reference, so the description must outlive the value, and a value cannot be assigned to
    // another.
    const CParameterInfo& info;
    bool showEnumName;
};

// What stands on one display line. SelectNode copies these fields into the cursor's state.
class TuningControl::CLineItem
{
public:
    CNode* node = nullptr;
    // For a vector the index of the value, or -1 on its header; 0 for a scalar and -1 for a
    // branch.
    int valueIndex = 0;
    std::string path;
};

// The common interface through which a branch treats its children as runs of lines. Line numbers
// given to GetLineItem are relative to the node, while Draw takes numbers counted from the root.
class TuningControl::CNode
{
public:
    // SelectNode casts to CLeaf on the strength of this answer.
    virtual bool IsLeaf() const = 0;
    virtual void SetExpanded(bool flag) { expanded = flag; }
    virtual bool IsExpanded() const { return expanded; }
    virtual int CountVisibleLines() const = 0;
    virtual CLineItem GetLineItem(int line, const std::string& path) = 0;
    virtual void Draw(ITextSink& sink, const TuningDrawParams& style, int line, int depth,
                      const std::string& name, int cursorLine) = 0;
    virtual bool IsVisible() const = 0;
    virtual void MarkUnused() = 0;

    bool expanded = false;
    // Set on the cursor's node; ClearSelection must come before it is set on another.
    bool selected = false;

protected:
    // Nodes are owned by value and destroyed as their concrete class, never through a base.
    CNode() = default;
    ~CNode() = default;
    // Copies would leave values referring to the info of the original leaf.
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;
};

class TuningControl::CLeaf : public TuningControl::CNode
{
public:
    CLeaf() = default;

    bool IsLeaf() const override { return true; }
    int CountVisibleLines() const override;
    CLineItem GetLineItem(int line, const std::string& path) override;
    void Draw(ITextSink& sink, const TuningDrawParams& style, int line, int depth,
              const std::string& name, int cursorLine) override;
    bool IsVisible() const override { return !info.unused; }
    void MarkUnused() override { info.unused = true; }

    void Assign(const CParameterInfo& description, const std::vector<float>& newValues);

    CParameterInfo info;
    // Each value refers to info; the leaf never moves, as it lives in a list node.
    std::vector<CValue> values;
    // The highlighted line within a selected leaf: -1 for a vector's header, otherwise a value
    // index.
    int selectedValue = 0;

private:
    bool IsLineHighlighted(int valueIndex) const;
    std::string FormatLikeValue(float v) const;
    std::string GetDetails(bool highlighted) const;
};

class TuningControl::CBranch : public TuningControl::CNode
{
public:
    // A list never moves its elements as it grows, so node pointers and the values' references to
    // info stay valid. It also keeps the order of insertion, which is the order on screen.
    typedef std::list<std::pair<std::string, CBranch>> BranchList;
    typedef std::list<std::pair<std::string, CLeaf>> LeafList;

    CBranch() = default;

    bool IsLeaf() const override { return false; }
    int CountVisibleLines() const override;
    CLineItem GetLineItem(int line, const std::string& path) override;
    void Draw(ITextSink& sink, const TuningDrawParams& style, int line, int depth,
              const std::string& name, int cursorLine) override;
    bool IsVisible() const override;
    void MarkUnused() override;

    CBranch* FindBranch(const std::string& name);
    const CBranch* FindBranch(const std::string& name) const;
    CLeaf* FindLeaf(const std::string& name);
    const CLeaf* FindLeaf(const std::string& name) const;
    CLeaf* FindLeafByPath(const std::vector<std::string>& parts);
    const CLeaf* FindLeafByPath(const std::vector<std::string>& parts) const;
    void SetParameter(const std::vector<std::string>& parts, const CParameterInfo& description,
                      const std::vector<float>& values);
    void ClearSelection();
    void ExpandPath(const std::vector<std::string>& parts);
    int FindLineIndex(const std::vector<std::string>& parts, int valueIndex) const;

    BranchList branches;
    LeafList leaves;
    bool isRoot = false;

private:
    // The recursive part of the search: each level advances first by one name, so the path is not
    // copied.
    int FindLineIndex(std::vector<std::string>::const_iterator first,
                      std::vector<std::string>::const_iterator last, int valueIndex) const;
};
