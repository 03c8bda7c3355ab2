// Tests of RefCounter: the last release deletes the object, a copy starts unheld.
#include "Utils/RefCounter.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

namespace
{
class Counted : public RefCounter
{
public:
    explicit Counted(int& deletions) : m_Deletions(deletions) {}
    Counted(const Counted&) = default;
    ~Counted() override { ++m_Deletions; }

private:
    int& m_Deletions;
};

TEST(RefCounterTest, LastReleaseDeletesOnceAndCopiesStartUnheld)
{
    int deletions = 0;
    Counted* counted = new Counted(deletions);
    {
        boost::intrusive_ptr<Counted> first(counted), second(counted);
        Counted copy(*counted);
        EXPECT_EQ(2, counted->GetRefCount());
        EXPECT_EQ(0, copy.GetRefCount());
        first.reset();
        EXPECT_EQ(0, deletions);
    }
    EXPECT_EQ(2, deletions); // the copy on the stack and the counted object
}
} // namespace
