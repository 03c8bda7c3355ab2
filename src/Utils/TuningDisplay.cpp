// The on-screen tuning display's own parts: the header with the cursor's path, and the
// placing of the cursor on a node. The tree's lines are drawn by the nodes themselves.
#include "Utils/TextSink.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

void TuningControl::Draw(ITextSink& sink, const TuningDrawParams& params)
{
    const int fontHeight = sink.GetLineHeight();
    const float height = static_cast<float>(fontHeight) * params.fontScale;
    // Two lines above the topmost line the window can show.
    const int lines = -2 - params.showedParametersDispl;
    const int x0 = static_cast<int>(params.posX);
    const int y0 =
        static_cast<int>(params.posY + static_cast<float>(lines * fontHeight) * params.fontScale);
    const float x = static_cast<float>(x0) +
                    static_cast<float>(sink.AddText(m_strCursorPath, static_cast<float>(x0),
                                                    static_cast<float>(y0), params.pathColor,
                                                    params.fontScale));
    if (!params.enableBackground)
        return;
    const float mx = params.backgroundDisplX, my = params.backgroundDisplY;
    sink.DrawRect(static_cast<int>(static_cast<float>(x0) - mx),
                  static_cast<int>(static_cast<float>(y0) - my), static_cast<int>(x + mx),
                  static_cast<int>(static_cast<float>(y0) + height + my), params.backgroundColor);
}

void TuningControl::SelectNode(const std::vector<std::string>& parts, int valueIndex)
{
    if (!parts.empty())
    {
        m_pRoot->ExpandPath(std::vector<std::string>(parts.begin(), parts.end() - 1));
        m_nCursorLine = m_pRoot->FindLineIndex(parts, valueIndex);
    }
    m_pRoot->ClearSelection();
    // A missing or hidden node yields 0 or a large negative line: the root's line.
    const int lastLine = m_pRoot->CountVisibleLines() - 1;
    if (m_nCursorLine >= lastLine)
        m_nCursorLine = lastLine;
    if (m_nCursorLine < 1)
        m_nCursorLine = 0;

    const CLineItem item = m_pRoot->GetLineItem(m_nCursorLine, std::string());
    m_pCursorNode = item.node;
    m_nCursorValueIndex = item.valueIndex;
    m_strCursorPath = item.path;
    if (!m_pCursorNode)
        return;
    m_pCursorNode->selected = true;
    if (m_pCursorNode->IsLeaf())
        static_cast<CLeaf*>(m_pCursorNode)->selectedValue = m_nCursorValueIndex;
}
