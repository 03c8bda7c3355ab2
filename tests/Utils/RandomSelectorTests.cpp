// The selector's even spread: no direct repeats, least-used first, defaults when empty.
#include "Utils/RandomSelector.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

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

TEST(RandomSelectorTest, NeverRepeatsAndSpreadsEvenly)
{
    srand(7);
    for (int count : {2, 3, 5})
    {
        CRandomSelector<int> selector;
        for (int i = 0; i < count; ++i)
            selector.Add(i);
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
    selector.Add(2);
    EXPECT_EQ(2, selector.Select());
}

TEST(RandomSelectorTest, CandidatesAreTheLeastUsedInAscendingOrder)
{
    CRandomSelector<int> selector;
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
        CRandomSelector<int> selector;
        for (int i = 0; i < 3; ++i)
            selector.Add(i);
        selector.Select();
        ++seen[selector.Select()];
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(seen[i], 0) << i;
}
