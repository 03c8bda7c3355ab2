// CRandomSelector: random picks that spread evenly over the items, never repeating the last
// pick directly while another item is there.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

template <typename T> class CRandomSelector
{
public:
    // Resets the last pick, so any least-used item may come next.
    void Add(const T& item)
    {
        m_Items.push_back(item);
        m_UseCounts.push_back(0);
        m_nLastPick = -1;
    }

    int32_t GetCount() const { return static_cast<int32_t>(m_Items.size()); }

    // The default value of T for an index outside the items.
    const T& Get(int32_t index) const
    {
        if (index < 0 || index >= GetCount())
            return DefaultValue();
        return m_Items[index];
    }

    int32_t GetUseCount(int32_t index) const
    {
        if (index < 0 || index >= static_cast<int32_t>(m_UseCounts.size()))
            return 0;
        return m_UseCounts[index];
    }

    // A least-used item other than the last pick, each with equal chance; the last pick again
    // only when it is the only item.
    const T& Select()
    {
        if (!m_Items.empty())
            m_nLastPick = PickIndex();
        if (m_nLastPick >= 0 && m_nLastPick < static_cast<int32_t>(m_UseCounts.size()))
            ++m_UseCounts[m_nLastPick];
        return Get(m_nLastPick);
    }

    // Every index not excluded that has the smallest count, ascending. The list is overwritten
    // by the next call.
    const std::vector<int32_t>& GetLeastUsedCandidates(const std::vector<int32_t>& useCounts)
    {
        m_Candidates.clear();
        int32_t minimum = INT32_MAX;
        for (int32_t i = 0; i < static_cast<int32_t>(useCounts.size()); ++i)
        {
            if (IsExcluded(i))
                continue;
            if (useCounts[i] < minimum)
            {
                m_Candidates.clear();
                minimum = useCounts[i];
            }
            if (useCounts[i] == minimum)
                m_Candidates.push_back(i);
        }
        return m_Candidates;
    }

private:
    static const T& DefaultValue()
    {
        static const T value{};
        return value;
    }

    bool IsExcluded(int32_t index) const
    {
        return std::find(m_Excluded.begin(), m_Excluded.end(), index) != m_Excluded.end();
    }

    int32_t PickIndex()
    {
        m_Excluded.push_back(m_nLastPick);
        GetLeastUsedCandidates(m_UseCounts);
        std::vector<int32_t>& candidates = m_Candidates;
        if (candidates.empty() && m_nLastPick >= 0)
            candidates.push_back(m_nLastPick);
        m_Excluded.pop_back();
        if (candidates.empty())
            return rand() % GetCount();
        return candidates[rand() % static_cast<int32_t>(candidates.size())];
    }

    std::vector<T> m_Items;
    std::vector<int32_t> m_UseCounts;
    int32_t m_nLastPick = -1;
    std::vector<int32_t> m_Excluded;
    // A member rather than one list per element type, so two selectors never share it.
    std::vector<int32_t> m_Candidates;
};
