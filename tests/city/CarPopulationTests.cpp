// The city's rules for its car models and clone parts: kinds by model name, the moving-car count,
// the general cars' numbered parking groups and what each clone part is.
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "city/CarPopulation.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CarPopulation, AModelsNameGivesItsKind)
{
    // The whole name matters, not just its beginning. "_static" turns a bus into a kind of its
    // own, leaves a police car what it is, and makes "Pickup_03_02" a general car instead of a
    // fire engine. A name that fits no special kind is general.
    const std::pair<const char*, const char*> cases[] = {
        {"Bus_01_static", "BusStatic"},     {"Bus_01", "Bus"},
        {"Police_02_static", "Police"},     {"Pickup_03_02", "Firetruck"},
        {"Pickup_03_02_static", "General"}, {"Sedan_01", "General"},
        {"Pickup_01", "General"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CarKindOfModel(c.first)) << c.first;
}

TEST(CarPopulation, TheMovingCountIsClampedAndTruncated)
{
    // The value is held between 0 and 100 and its fraction dropped, so 11.7 gives 11. NaN needs
    // its own answer, 0, since converting it to an integer is undefined.
    const std::pair<float, uint64_t> cases[] = {{150.0f, 100}, {-5.0f, 0},    {11.7f, 11},
                                                {0.0f, 0},     {100.0f, 100}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, MovingCarCount(c.first)) << c.first;
}

TEST(CarPopulation, AGapInTheGroupNumbersEndsTheGroups)
{
    Scene scene(nullptr);
    // There is no group 02, so the search ends after 01 and the place in group 03 is not found.
    // The group "x" has no number and is not found either.
    for (const char* name : {"Car_static_position_01_1", "Car_static_position_01_2",
                             "Car_static_position_03_1", "Car_static_position_x_1"})
        scene.AddObject(new GeomObject(name));
    const auto groups = FindParkingGroups(scene);
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ("01", groups[0].first);
    ASSERT_EQ(2u, groups[0].second.size());
    EXPECT_EQ("Car_static_position_01_1", groups[0].second[0]->name);
    EXPECT_EQ("Car_static_position_01_2", groups[0].second[1]->name);
}

TEST(CarPopulation, ACloneIsSortedByTheFirstTestOfItsNameThatHolds)
{
    // Several names fit more than one part, so the order of the tests decides: shadow comes before
    // beam, and glass before light. A name that fits none of them, such as a wheel's, is body.
    const std::pair<const char*, CarClonePart> cases[] = {
        {"bb2_Sedan_01_Halo_back_L_CarClone_01", CarClonePart::Lamp},
        {"Car_shadow_beam_CarClone_01", CarClonePart::Shadow},
        {"Door_glass_light_CarClone_01", CarClonePart::Glass},
        {"Sedan_01_lights_CarClone_01", CarClonePart::Light},
        {"Sedan_01_CarClone_01", CarClonePart::Body},
        {"Sedan_01_wheel_FL_CarCloneStatic_02", CarClonePart::Body},
        {"Sedan_01_beam_front_CarClone_01", CarClonePart::Beam},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ClassifyCarClonePart(c.first)) << c.first;
}
