// Tests of the render-queue helpers.
#include "Scene/RenderQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace
{
class Part : public RenderQueueObjectPart
{
public:
    Part(int32_t p = 0, float k = 0)
    {
        priority = p;
        key = k;
    }
    void Draw() override {}
    void Prepare() override {}
};

class Parts : public RenderQueueObject
{
public:
    explicit Parts(int count) : m_Parts(count) {}
    int GetPartCount() override { return static_cast<int>(m_Parts.size()); }
    RenderQueueObjectPart* GetPart(uint32_t index) override { return &m_Parts[index]; }

private:
    // Sized once in the constructor, so the addresses GetPart hands to a queue stay valid as long
    // as the object lives.
    std::deque<Part> m_Parts;
};

TEST(RenderQueueTest, AddingThenRemovingLeavesTheQueueAsItWas)
{
    Part before, after;
    Parts object(3);
    RenderQueue queue = {&before};
    AddToRenderQueue(queue, object);
    queue.push_back(&after);
    ASSERT_EQ(5u, queue.size());
    // The queue reads before, parts 0 to 2, after: parts are appended in index order, so part 2 is
    // at index 3.
    EXPECT_EQ(object.GetPart(2), queue[3]);

    RemoveFromRenderQueue(queue, object);
    EXPECT_EQ(RenderQueue({&before, &after}), queue);
    // Removing an object whose parts are no longer queued must leave the others alone.
    RemoveFromRenderQueue(queue, object);
    EXPECT_EQ(RenderQueue({&before, &after}), queue);
}

TEST(RenderQueueTest, PriorityDecidesBeforeKeyAndANaNKeyIsNeverLess)
{
    struct Case
    {
        Part a, b;
        bool less;
    };
    // Comparisons with NaN are false, so a NaN key is not less than 1, nor 1 less than it. The
    // first case shows priority winning: 100000 comes before 200000 although its key 50 is greater
    // than -900.
    const float nan = std::nanf("");
    const Case cases[] = {
        {Part(100000, 50), Part(200000, -900), true}, {Part(200000, -900), Part(100000, 50), false},
        {Part(-1, 0), Part(100000, 0), true},         {Part(100000, 1), Part(100000, 2), true},
        {Part(100000, 2), Part(100000, 1), false},    {Part(100000, nan), Part(100000, 1), false},
        {Part(100000, 1), Part(100000, nan), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, RenderQueueLess(&c.a, &c.b)) << c.a.priority << " " << c.a.key;
}
} // namespace
