// The selector's even spread: no direct repeats, least-used first, defaults when empty.
#include "Utils/RandomSelector.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// With nothing to choose from, Select gives a default-constructed value, here an empty string or a
// null pointer. Get does the same for an index on either side of the valid range.
TEST(RandomSelectorTest, EmptySelectorGivesTheDefaultValue)
{
    CRandomSelector<std::string> texts;
    EXPECT_EQ("", texts.Select());
    CRandomSelector<std::shared_ptr<int>> pointers;
    EXPECT_EQ(nullptr, pointers.Select());
    texts.Add("a");
    EXPECT_EQ("", texts.Get(1));
    EXPECT_EQ("", texts.Get(-1));
}

// The rule against direct repeats gives way when there is no other item: the last pick is chosen
// again and its use count still grows by one each time.
TEST(RandomSelectorTest, SingleItemIsPickedEveryTime)
{
    CRandomSelector<std::string> selector;
    selector.Add("only");
    for (int i = 1; i <= 5; ++i)
    {
        EXPECT_EQ("only", selector.Select());
        EXPECT_EQ(i, selector.GetUseCount(0));
    }
}

// Each pick goes to a least-used item other than the last one, so the counts come out level: 3
// items and 120 picks leave every item at exactly 40, whatever the random values are.
TEST(RandomSelectorTest, NeverRepeatsAndSpreadsEvenly)
{
    srand(7);
    for (int count : {2, 3, 5})
    {
        CRandomSelector<int> selector;
        for (int i = 0; i < count; ++i)
            selector.Add(i);
        // No item has the value -1, so the first pick passes the comparison.
        int previous = -1;
        const int rounds = 40;
        for (int pick = 0; pick < count * rounds; ++pick)
        {
            const int chosen = selector.Select();
            ASSERT_NE(previous, chosen) << count << " items, pick " << pick;
            previous = chosen;
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(rounds, selector.GetUseCount(i)) << count << " items, item " << i;
    }
}

TEST(RandomSelectorTest, AnAddedItemComesNextAsTheLeastUsed)
{
    srand(3);
    CRandomSelector<int> selector;
    selector.Add(0);
    selector.Add(1);
    selector.Select();
    selector.Select();
    // The second pick could not repeat the first, so items 0 and 1 now have one use each. Item 2
    // has none and is the only candidate, whatever the random source gives.
    selector.Add(2);
    EXPECT_EQ(2, selector.Select());
}

TEST(RandomSelectorTest, CandidatesAreTheLeastUsedInAscendingOrder)
{
    CRandomSelector<int> selector;
    // The argument is a list of use counts: the lowest, 2, stands at indexes 1 and 3. The selector
    // itself holds no items, so the result comes from the argument.
    EXPECT_EQ((std::vector<int32_t>{1, 3}), selector.GetLeastUsedCandidates({4, 2, 5, 2}));
    EXPECT_TRUE(selector.GetLeastUsedCandidates({}).empty());
}

TEST(RandomSelectorTest, EveryLeastUsedItemIsReachable)
{
    // The second pick chooses among the two items not picked first: each must turn up.
    srand(11);
    int seen[3] = {};
    for (int trial = 0; trial < 200; ++trial)
    {
        // The second pick has two equal candidates only while the counts are fresh, so each trial
        // starts with a new selector.
        CRandomSelector<int> selector;
        for (int i = 0; i < 3; ++i)
            selector.Add(i);
        selector.Select();
        ++seen[selector.Select()];
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(seen[i], 0) << i;
}

namespace
{
// Hands out the values in order, then 0; restores rand when it goes.
class ScriptedSource
{
public:
    explicit ScriptedSource(std::vector<int> values) : m_Values(std::move(values))
    {
        // The lambda holds this object's address, so the object has to stay in place until the
        // destructor clears the source.
        SetRandomSource([this] { return m_Next < m_Values.size() ? m_Values[m_Next++] : 0; });
    }
    ~ScriptedSource() { SetRandomSource(nullptr); }

private:
    std::vector<int> m_Values;
    size_t m_Next = 0;
};
} // namespace

TEST(RandomSelectorTest, ThePicksComeFromTheReplaceableSource)
{
    CRandomSelector<int> selector;
    for (int i = 0; i < 4; ++i)
        selector.Add(i * 10);
    {
        // 6 % 4 of all four, then 5 % 3 of the three others (0, 1, 3).
        ScriptedSource source({6, 5});
        // 6 % 4 = 2 takes index 2, with the value 20. 5 % 3 = 2 then takes the third of the
        // indexes 0, 1, 3, which is 3, with the value 30.
        EXPECT_EQ(20, selector.Select());
        EXPECT_EQ(30, selector.Select());
        EXPECT_EQ(3, selector.GetLastPick());
    }
    // The scripted source is gone by now. Seeding twice with the same value restarts rand, so
    // equal results show that NextRandom is back on rand.
    srand(4);
    const int expected = rand();
    srand(4);
    EXPECT_EQ(expected, NextRandom());
}

TEST(RandomSelectorTest, ExcludedItemsArePassedOverWhileAnotherMayCome)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> excluded;
        // -1 stands for no last pick.
        int32_t lastPick;
        std::vector<int32_t> candidates;
    };
    const Case cases[] = {
        {"some excluded", {0, 2}, -1, {1, 3}},
        {"the last pick is never a candidate", {0}, 1, {2, 3}},
        {"all others excluded: the last pick again", {0, 1, 3}, 2, {2}},
        // Nothing to choose among: the pick falls to any item, excluded or not.
        {"all excluded, no last pick", {0, 1, 2, 3}, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRandomSelector<int> selector;
        for (int i = 0; i < 4; ++i)
            selector.Add(i);
        selector.GetExcluded() = c.excluded;
        selector.SetLastPick(c.lastPick);
        EXPECT_EQ(c.candidates, selector.GetCandidates());
        // 7 tells the candidate lists apart: 7 % 2 = 1 takes the second of two, 7 % 1 = 0 the only
        // one, and 7 % 4 = 3 the last item when the list is empty.
        ScriptedSource source({7});
        const int32_t expected =
            c.candidates.empty() ? 7 % 4 : c.candidates[7 % c.candidates.size()];
        EXPECT_EQ(expected, selector.SelectIndex());
        EXPECT_EQ(1, selector.GetUseCount(expected));
        // Choosing must not use up or alter the excluded list, even when an excluded item was
        // picked.
        EXPECT_EQ(c.excluded, selector.GetExcluded());
    }
}

TEST(RandomSelectorTest, ClearingDropsTheItemsAndTheirCounts)
{
    CRandomSelector<int> selector;
    selector.Add(5);
    selector.Add(6);
    selector.Select();
    // Read before Clear, so that the use count can be asked for an index that no longer has an
    // item; the answer is then 0.
    const int32_t lastPick = selector.GetLastPick();
    selector.Clear();
    EXPECT_EQ(0, selector.GetCount());
    EXPECT_EQ(0, selector.GetUseCount(lastPick));
    EXPECT_EQ(-1, selector.SelectIndex());
    // The new item takes index 0 again and its count starts from nothing, so one pick makes it 1.
    selector.Add(7);
    EXPECT_EQ(0, selector.SelectIndex());
    EXPECT_EQ(1, selector.GetUseCount(0));
}
