// The headless units' fixture: units on their own dummies, in priority order, occupying their
// places, and leaving the manager's list when destroyed.
#include "HeadlessUnits.h"

#include <gtest/gtest.h>

TEST(HeadlessUnitsTest, UnitsOccupyTheirPlacesAndLeaveTheListWhenDestroyed)
{
    HeadlessUnits units;
    CUnit* first = units.Add("first", 0.0f, 0.0f);
    CUnit* second = units.Add("second", 5.0f, 0.0f);
    EXPECT_LT(first->m_Priority, second->m_Priority);
    EXPECT_TRUE(units.manager.IsPositionOccupied(D3DXVECTOR3(1.5f, 0.0f, 0.0f), second));
    EXPECT_FALSE(units.manager.IsPositionOccupied(D3DXVECTOR3(2.5f, 0.0f, 0.0f), second));
    EXPECT_EQ(units.manager.FindUnit("second"), second);

    delete first;
    ASSERT_EQ(units.manager.m_Units.size(), 1u);
    EXPECT_EQ(units.manager.m_Units[0], second);
    EXPECT_EQ(units.manager.FindUnit("first"), nullptr);
}
