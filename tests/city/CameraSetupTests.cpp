// Tests of the camera set-up: which pack cameras the selector shows, their shot lengths from the
// path in the parent's world and the Speed, their tuning links, the groups file's start groups,
// kinds and fades, and a long run over the shipped groups table.
#include "SelectorFixture.h"

#include "city/CameraSetup.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace SelectorFixture;

namespace
{
// Makes pack cameras by name, runs the set-up over them with groups-file lines and tuning values,
// and checks what arrives in the selector, the tuning and the field-of-view ranges. Values written
// before the set-up are its input; a value changed afterwards is passed on by calling the links of
// its key. The fixture owns the objects, while the name map, the selector and the ranges hold bare
// pointers to them.
class CameraSetupTest : public ClockTest
{
protected:
    Camera* AddCamera(std::unique_ptr<Camera> camera)
    {
        // The pointer is taken before ownership moves into the list. A second object of the same
        // name would replace the first in the map, though both would stay owned.
        Camera* added = camera.get();
        m_Objects[camera->name] = added;
        m_Owned.push_back(std::move(camera));
        return added;
    }
    Camera* AddCamera(const std::string& name) { return AddCamera(PathCamera(name)); }

    void SetUpCameras(const std::vector<std::string>& groupsFile = {}, float aspect = 1.25f)
    {
        SetUpSelectorCameras(m_Objects, ParseCameraGroups(groupsFile), aspect, m_Tuning, m_Selector,
                             m_FovRanges);
    }

    const CameraInfoPtr& InfoOf(const Camera* camera) const
    {
        // The function returns a reference, so the empty answer needs an object that outlives the
        // call. Callers test it for null to see that a camera was not registered.
        static const CameraInfoPtr none;
        for (const CameraInfoPtr& info : m_Selector.GetAllCameras())
            if (info->camera == camera)
                return info;
        return none;
    }

    std::string NewLog() const { return g_Log.GetText().substr(m_LogMark); }

    // The log is global and may already hold lines of earlier tests. The mark is taken when the
    // fixture is built, so NewLog returns only what was added since.
    size_t m_LogMark = g_Log.GetText().size();
    std::vector<std::unique_ptr<Object>> m_Owned;
    std::map<std::string, Object*> m_Objects;
    TuningControl m_Tuning;
    FrostHamletCameraControl m_Selector;
    std::map<Camera*, CameraFovRange> m_FovRanges;
};

TEST_F(CameraSetupTest, OnlyWholeSelectorNamesOfAGroupAreRegistered)
{
    // Group 0 covers two different outcomes: Camera_00_02 can be read but gives no usable group,
    // so it is left out silently, while a name that does not fit the pattern is left out and
    // logged. The match is case-sensitive and covers the whole name.
    const struct
    {
        const char* name;
        int group; // 0: not registered
        bool logged;
    } cases[] = {
        {"Camera_01_01", 1, false}, {"Camera_3_1", 3, false},   {"Camera_00_02", 0, false},
        {"Cam_01_01", 0, true},     {"Camera_01_01b", 0, true}, {"camera_02_01", 0, true},
        {"Camera_02", 0, true},     {"XCamera_02_01", 0, true},
    };
    for (const auto& c : cases)
        AddCamera(c.name);
    // Not a camera: neither fitted nor logged.
    auto plain = std::make_unique<Object>("Camera_05_01");
    m_Objects[plain->name] = plain.get();
    m_Owned.push_back(std::move(plain));

    SetUpCameras({}, 16.0f / 9.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Camera& camera = static_cast<const Camera&>(*m_Objects.at(c.name));
        // The aspect is given to each camera of the table, including those the selector does not
        // take.
        EXPECT_FLOAT_EQ(16.0f / 9.0f, camera.aspect);
        // In a perspective matrix _11 is _22 divided by the aspect, so this ratio shows that the
        // projection was rebuilt and not just the field changed.
        EXPECT_NEAR(16.0f / 9.0f, camera.projection._22 / camera.projection._11, 1e-5);
        const CameraInfoPtr& info = InfoOf(&camera);
        EXPECT_EQ(c.group, info ? info->group : 0);
        // A contract: the set-up's log says which names it could not read.
        const std::string line = std::string("FAILED to match camera name: ") + c.name + "\n";
        EXPECT_EQ(c.logged, NewLog().find(line) != std::string::npos);
    }
    EXPECT_EQ(2u, m_Selector.GetAllCameras().size());
    // Only groups 1 and 3 have cameras, but the set reaches up to the highest number, with group 2
    // empty in between.
    EXPECT_EQ(3, m_Selector.GetMovingGroups()->GetCount());
    EXPECT_EQ(std::string::npos, NewLog().find("Camera_05_01"));
}

TEST_F(CameraSetupTest, AShotLastsThePathInTheParentsWorldOverTheSpeed)
{
    struct Case
    {
        const char* what;
        std::vector<D3DXVECTOR3> keys;
        float parentScale; // 0: no parent
        float speed;
        float duration;
    };
    // The two legs are 5 and 12 long, 17 together. Speed 2 gives 8.5 seconds, and a parent at
    // scale 2 doubles the path to 34 and the shot to 17 seconds.
    const std::vector<D3DXVECTOR3> bent = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
    const Case cases[] = {
        {"no parent", bent, 0, 2, 8.5f},
        {"a parent at scale 1", bent, 1, 2, 8.5f},
        {"a parent at scale 2", bent, 2, 2, 17},
        {"Speed 0 counts as the smallest", bent, 1, 0, 17 / CameraControl::kSmallest},
        {"a negative Speed too", bent, 1, -3, 17 / CameraControl::kSmallest},
        {"one key: no path", {{5, 5, 5}}, 1, 1, 0},
        {"no keys", {}, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "Camera_01_01";
        Camera* camera = PackCamera(name, c.keys).release();
        m_Owned.emplace_back(camera);
        Object parent("Parent");
        if (c.parentScale > 0)
        {
            D3DXMATRIX scale, move;
            D3DXMatrixScaling(&scale, c.parentScale, c.parentScale, c.parentScale);
            // Moving the parent changes no length, so a shot length that depended on the position
            // would show up here.
            D3DXMatrixTranslation(&move, 100, -50, 7);
            parent.world = scale * move;
            camera->parent = &parent;
        }
        // Each case has its own map, tuning and selector, because all of them use the same camera
        // name and therefore the same tuning keys.
        std::map<std::string, Object*> objects = {{name, camera}};
        TuningControl tuning;
        tuning.GetValueRef("CameraSettings." + name + ".Speed") = c.speed;
        FrostHamletCameraControl selector;
        std::map<Camera*, CameraFovRange> fovRanges;
        SetUpSelectorCameras(objects, CameraGroupsFile(), 1.25f, tuning, selector, fovRanges);
        // The parent is a local of this turn while the camera lives on in the fixture. The pointer
        // is cleared before the first assertion that could leave the test early.
        camera->parent = nullptr;

        ASSERT_EQ(1u, selector.GetAllCameras().size());
        const CameraInfo& info = *selector.GetAllCameras()[0];
        EXPECT_FLOAT_EQ(c.duration, info.duration);
        // The animation times are in milliseconds. The rate plays the whole animation once per
        // shot, and a shot of length 0 has rate 0.
        const float animationLength = (camera->animTimeEnd - camera->animTimeStart) * 0.001f;
        EXPECT_FLOAT_EQ(c.duration > 0 ? animationLength / c.duration : 0, info.rate);
    }
}

TEST_F(CameraSetupTest, ASpeedChangeRetimesOnlyTheShotOnScreen)
{
    AddCamera("Camera_01_01");
    AddCamera("Camera_02_01");
    SetUpCameras();
    Camera* shown = NextShot(m_Selector);
    ASSERT_NE(nullptr, shown);
    const CameraInfoPtr& onScreen = InfoOf(shown);
    // The list follows the group numbers here, so index 1 is the camera of group 2 and index 0
    // that of group 1; this picks the one not on screen.
    const CameraInfoPtr& other = m_Selector.GetAllCameras()[onScreen->group == 1 ? 1 : 0];
    // Both paths are 30 units long and take one second.
    EXPECT_FLOAT_EQ(30, m_Selector.GetShotDuration());

    const std::string otherKey = "CameraSettings." + other->camera->name + ".Speed";
    m_Tuning.GetValueRef(otherKey) = 3;
    m_Tuning.CallLinks(otherKey);
    // 30 units at speed 3 take 10 seconds. Only the record of this camera changes; the running
    // shot belongs to the other one and keeps its 30.
    EXPECT_FLOAT_EQ(10, other->duration);
    EXPECT_FLOAT_EQ(30, m_Selector.GetShotDuration());

    const std::string shownKey = "CameraSettings." + shown->name + ".Speed";
    m_Tuning.GetValueRef(shownKey) = 2;
    m_Tuning.CallLinks(shownKey);
    // For the camera on screen the new length of 15 seconds has to reach three places: its record,
    // the running shot and the camera's own timer. Otherwise the path and the shot would no longer
    // end together.
    EXPECT_FLOAT_EQ(15, onScreen->duration);
    EXPECT_FLOAT_EQ(15, m_Selector.GetShotDuration());
    EXPECT_FLOAT_EQ(1 / 15.0f, onScreen->rate);
    EXPECT_FLOAT_EQ(1 / 15.0f, shown->timer.GetSpeed());
}

TEST_F(CameraSetupTest, TheFieldOfViewRangeStartsAtThePacksAndFollowsItsKeys)
{
    Camera* plain = AddCamera(PackCamera("Camera_01_01", {{0, 0, 0}, {1, 0, 0}}, 0.8f));
    Camera* tuned = AddCamera(PackCamera("Camera_01_02", {{0, 0, 0}, {1, 0, 0}}, 0.8f));
    // These values are in place before the set-up and win over the 0.8 of the pack.
    m_Tuning.GetValueRef("CameraSettings.Camera_01_02.FOV.Start") = 0.5f;
    m_Tuning.GetValueRef("CameraSettings.Camera_01_02.FOV.End") = 0.9f;
    SetUpCameras();

    // The set-up enters the pack's value under both keys, so an untuned camera has a range with
    // equal ends.
    EXPECT_FLOAT_EQ(0.8f, *m_Tuning.GetValue("CameraSettings.Camera_01_01.FOV.Start", 0));
    EXPECT_FLOAT_EQ(0.8f, *m_Tuning.GetValue("CameraSettings.Camera_01_01.FOV.End", 0));
    EXPECT_FLOAT_EQ(0.8f, m_FovRanges.at(plain).start);
    EXPECT_FLOAT_EQ(0.8f, m_FovRanges.at(plain).end);
    EXPECT_FLOAT_EQ(0.5f, m_FovRanges.at(tuned).start);
    EXPECT_FLOAT_EQ(0.9f, m_FovRanges.at(tuned).end);

    m_Tuning.GetValueRef("CameraSettings.Camera_01_02.FOV.End") = 1.2f;
    // The stored range is brought up to date by the link of this key, without a second set-up.
    m_Tuning.CallLinks("CameraSettings.Camera_01_02.FOV.End");
    EXPECT_FLOAT_EQ(1.2f, m_FovRanges.at(tuned).end);
}

TEST_F(CameraSetupTest, TheFileGivesKindsFadesBlocksAndStartGroups)
{
    for (const char* name : {"Camera_01_01", "Camera_02_01", "Camera_03_01", "Camera_04_01"})
        AddCamera(name);
    // A cycled camera takes its shot length from this key; its path of 30 units would otherwise
    // give 30 seconds.
    m_Tuning.GetValueRef("CameraSettings.Camera_03_01.CycleTime") = 7;
    SetUpCameras({"Start groups: 0, 2, 5, 4, 99", "Reversive groups: 1, 2", "Static groups: 2",
                  "Cycled groups: 3", "Groups with fade: 1, 3", "1, 3", "Groups with music: 4"});

    const std::vector<CameraInfoPtr>& cameras = m_Selector.GetAllCameras();
    ASSERT_EQ(4u, cameras.size());
    EXPECT_EQ(CameraInfo::kReversive, cameras[0]->kind);
    // Group 2 is listed as reversive and as static, and static wins.
    EXPECT_EQ(CameraInfo::kStatic, cameras[1]->kind);
    EXPECT_EQ(CameraInfo::kCycled, cameras[2]->kind);
    EXPECT_EQ(CameraInfo::kOrdinary, cameras[3]->kind);
    // The static camera forms a set of its own: the moving set's group 2 stays empty.
    EXPECT_EQ(2, m_Selector.GetStaticGroups()->GetCount());
    EXPECT_EQ(0, m_Selector.GetMovingGroups()->Get(1)->GetCount());
    EXPECT_FLOAT_EQ(7, cameras[2]->duration);
    EXPECT_EQ((std::set<int>{1, 3}), m_Selector.GetFadeGroups());
    // Blocks are stored counting from 0 and work both ways: the line "1, 3" makes 0 block 2 and 2
    // block 0. The fade groups above keep the numbers as written.
    EXPECT_EQ((std::set<int>{2}), m_Selector.GetBlocksAfter(0));
    EXPECT_EQ((std::set<int>{0}), m_Selector.GetBlocksAfter(2));

    // Groups 2 and 4 of the four moving groups; 0, 5 and 99 are none of them.
    CRandomSelector<int>& start = m_Selector.GetStartGroups();
    ASSERT_EQ(2, start.GetCount());
    // The start groups count from 0 as well and keep the order of the file, so groups 2 and 4 are
    // stored as 1 and 3.
    EXPECT_EQ(1, start.Get(0));
    EXPECT_EQ(3, start.Get(1));
    // -1 means that nothing has been picked yet: the set-up only fills the list.
    EXPECT_EQ(-1, start.GetLastPick());
}

TEST_F(CameraSetupTest, PlanesAndTheSpeedFactorFollowTheirTuning)
{
    Camera* selected = AddCamera("Camera_01_01");
    // This name does not fit the selector's pattern, so the tuned planes must pass the camera by;
    // its near plane is remembered below for comparison.
    Camera* other = AddCamera("Overview");
    const float otherNear = other->nearPlane;
    m_Tuning.GetValueRef("ControlledCamera.NearPlane") = 0.5f;
    m_Tuning.GetValueRef("ControlledCamera.FarPlane") = 850;
    m_Tuning.GetValueRef("Camera.SpeedFactor") = 0.6f;
    SetUpCameras();
    EXPECT_FLOAT_EQ(0.5f, selected->nearPlane);
    EXPECT_FLOAT_EQ(850, selected->farPlane);
    EXPECT_FLOAT_EQ(otherNear, other->nearPlane);
    EXPECT_FLOAT_EQ(0.6f, m_Selector.GetSpeedFactor());
    // The test never wrote this key, so the 1 comes from the set-up.
    EXPECT_FLOAT_EQ(1, *m_Tuning.GetValue("Camera.SpeedFactorForVideo", 0));

    m_Tuning.GetValueRef("Camera.SpeedFactor") = 2;
    // The links are called under the video key, yet the selector gets the 2 written under the
    // plain key, so this link reads that key again.
    m_Tuning.CallLinks("Camera.SpeedFactorForVideo");
    EXPECT_FLOAT_EQ(2, m_Selector.GetSpeedFactor());
    m_Tuning.GetValueRef("ControlledCamera.FarPlane") = 400;
    m_Tuning.CallLinks("ControlledCamera.FarPlane");
    EXPECT_FLOAT_EQ(400, selected->farPlane);
}

TEST_F(CameraSetupTest, TheShippedTableStartsAtOneOrTwoAndNoGroupFollowsOneThatBlocksIt)
{
    // The first four lines have no keyword and are block lines. Group 12 is in two of them and so
    // conflicts with groups of both, for example 1 and 14.
    const std::vector<std::string> shipped = {
        "1, 2, 3, 4, 8, 9, 12",
        "5, 10, 13, 16",
        "6, 7, 11, 15",
        "12, 14",
        "Start groups: 1, 2",
        "Groups with fade: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
        "Reversive groups: 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16",
    };
    for (int group = 1; group <= 16; ++group)
        for (int index = 1; index <= 2; ++index)
        {
            char name[32];
            snprintf(name, sizeof(name), "Camera_%02d_%02d", group, index);
            AddCamera(name);
        }
    srand(21);
    // The cameras must be in the map by now, since start groups count only if the selector has
    // such a group.
    SetUpCameras(shipped);
    const CameraGroupsFile file = ParseCameraGroups(shipped);
    const auto blocks = [&file](int a, int b)
    {
        for (const std::vector<int>& line : file.blockLines)
        {
            const bool hasA = std::find(line.begin(), line.end(), a) != line.end();
            const bool hasB = std::find(line.begin(), line.end(), b) != line.end();
            // Both groups must be on the same line: 1 and 14 each share a line with 12 but do not
            // block each other. A group is not held to block itself, so this check says nothing
            // about repeats.
            if (hasA && hasB && a != b)
                return true;
        }
        return false;
    };

    std::vector<int> groups;
    for (int shot = 0; shot < 300; ++shot)
        groups.push_back(InfoOf(NextShot(m_Selector))->group);
    // The start groups bind the first shot only; all later ones follow use counts and blocks.
    EXPECT_TRUE(groups[0] == 1 || groups[0] == 2) << groups[0];
    std::map<int, int> shots;
    for (size_t i = 0; i < groups.size(); ++i)
    {
        ++shots[groups[i]];
        if (i > 0)
        {
            EXPECT_FALSE(blocks(groups[i - 1], groups[i]))
                << groups[i] << " after " << groups[i - 1] << " at shot " << i;
        }
    }
    // Least used first: every group comes, none far more often than another.
    ASSERT_EQ(16u, shots.size());
    // The division is in whole numbers and gives 18, so each group may have between 10 and 26 of
    // the 300 shots. The margin leaves room for blocks, which can keep the least-used group
    // waiting.
    for (const auto& entry : shots)
        EXPECT_NEAR(300 / 16, entry.second, 8) << "group " << entry.first;
}
} // namespace
