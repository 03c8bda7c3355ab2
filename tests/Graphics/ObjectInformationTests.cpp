// Tests of the object-information registry: objects join it when made and leave it when
// destroyed, copies register themselves, and the selection never outlives its object.
#include "Graphics/ObjectInformation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Supplies the least that makes the base class concrete. Registration is left to the base, so that
// is what the tests exercise.
class Described : public CObjectInformation
{
public:
    std::string GetName() const override { return "Described"; }
    uint32_t GetVertexCount() const override { return 0; }
    uint32_t GetTriangleCount() const override { return 0; }
    const float* GetWorldPosition() const override { return position; }
    bool PickAtScreenPoint(uint32_t, uint32_t, float*) override { return false; }
    bool IsVisible() const override { return true; }

    float position[3] = {};
};

// The registry's entries made after the mark.
std::vector<CObjectInformation*> Since(size_t mark)
{
    // The registry is one instance for the whole process and may hold objects of other owners. The
    // mark is its size before the test, so entries older than the mark must not leave while the
    // test runs.
    const auto& objects = ObjectInformationOverlay::Instance().GetObjects();
    return std::vector<CObjectInformation*>(objects.begin() + mark, objects.end());
}

TEST(ObjectInformationTest, DestroyingTheMiddleObjectKeepsTheOthersInOrder)
{
    const size_t mark = ObjectInformationOverlay::Instance().GetObjects().size();
    auto first = std::make_unique<Described>();
    auto second = std::make_unique<Described>();
    auto third = std::make_unique<Described>();
    EXPECT_TRUE(second->informationEnabled);
    EXPECT_EQ((std::vector<CObjectInformation*>{first.get(), second.get(), third.get()}),
              Since(mark));

    // Removing from the middle must close the gap without moving the last entry into it.
    second.reset();
    EXPECT_EQ((std::vector<CObjectInformation*>{first.get(), third.get()}), Since(mark));
    first.reset();
    third.reset();
    EXPECT_TRUE(Since(mark).empty());
}

TEST(ObjectInformationTest, CopyRegistersItselfAndKeepsTheFlag)
{
    const size_t mark = ObjectInformationOverlay::Instance().GetObjects().size();
    Described source;
    // Set to false because true is the default; a copy that ignored its source would show true.
    source.informationEnabled = false;
    {
        Described copy(source);
        EXPECT_FALSE(copy.informationEnabled);
        EXPECT_EQ((std::vector<CObjectInformation*>{&source, &copy}), Since(mark));
    }
    EXPECT_EQ((std::vector<CObjectInformation*>{&source}), Since(mark));
}

TEST(ObjectInformationTest, DestroyedSelectionIsCleared)
{
    ObjectInformationOverlay& overlay = ObjectInformationOverlay::Instance();
    Described kept;
    {
        Described selected;
        overlay.selected = &selected;
    }
    // The selection is a plain pointer, so the destructor has to clear it or it would dangle.
    EXPECT_EQ(nullptr, overlay.selected);
    // The other half of the rule: destroying an object that is not selected leaves the selection
    // alone.
    overlay.selected = &kept;
    {
        Described other;
    }
    EXPECT_EQ(&kept, overlay.selected);
    // The overlay outlives this test, so it is left without a selection.
    overlay.selected = nullptr;
}
} // namespace
