// CRandomSelector: random picks that spread evenly over the items, never repeating the last
// pick directly while another item is there; the random source behind them, which tests replace.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

// The numbers behind every pick, 0 .. 32767 like the C library's rand, which it is unless
// replaced. Tests replace it to script picks; an empty function restores rand.
using RandomSource = std::function<int()>;

inline RandomSource& CurrentRandomSource()
{
    static RandomSource source;
    return source;
}

inline void SetRandomSource(RandomSource source)
{
    CurrentRandomSource() = std::move(source);
}

inline int NextRandom()
{
    const RandomSource& source = CurrentRandomSource();
    return source ? source() : rand();
}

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
        SelectIndex();
        return Get(m_nLastPick);
    }

    // Select's choice as an index, -1 when there are no items. Excluded items are passed over
    // while another item is there; with every item excluded and no last pick any item may come.
    int32_t SelectIndex()
    {
        if (!m_Items.empty())
            m_nLastPick = PickIndex();
        CountUse(m_nLastPick);
        return m_Items.empty() ? -1 : m_nLastPick;
    }

    // The indices the next SelectIndex chooses among; empty when any item may come. The list is
    // overwritten by the next call.
    const std::vector<int32_t>& GetCandidates()
    {
        m_Excluded.push_back(m_nLastPick);
        GetLeastUsedCandidates(m_UseCounts);
        m_Excluded.pop_back();
        if (m_Candidates.empty() && m_nLastPick >= 0)
            m_Candidates.push_back(m_nLastPick);
        return m_Candidates;
    }

    void CountUse(int32_t index)
    {
        if (index >= 0 && index < static_cast<int32_t>(m_UseCounts.size()))
            ++m_UseCounts[index];
    }

    // Indices that may not be chosen while another may; the owner fills it before a choice.
    std::vector<int32_t>& GetExcluded() { return m_Excluded; }
    int32_t GetLastPick() const { return m_nLastPick; }
    void SetLastPick(int32_t index) { m_nLastPick = index; }
    // Drops the items and their counts; the last pick and the exclusions stay.
    void Clear()
    {
        m_Items.clear();
        m_UseCounts.clear();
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
        const std::vector<int32_t>& candidates = GetCandidates();
        if (candidates.empty())
            return NextRandom() % GetCount();
        return candidates[NextRandom() % static_cast<int32_t>(candidates.size())];
    }

    std::vector<T> m_Items;
    std::vector<int32_t> m_UseCounts;
    int32_t m_nLastPick = -1;
    std::vector<int32_t> m_Excluded;
    // A member rather than one list per element type, so two selectors never share it.
    std::vector<int32_t> m_Candidates;
};
