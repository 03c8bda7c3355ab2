// Tests of the crosswalks and their lights: the state table, the lanes' claims through the units'
// messages under the on-demand light and the full cycle, the walk signal, the lamps' windows, and
// messages that name nothing.
#include "TrafficFixture.h"

#include "Scripting/UnitController.h"
#include "Scripting/lua_Proxy.h"
#include "city/Crosswalk.h"
#include "city/TrafficLight.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Plays crosswalks and traffic lights against a scene of named objects, with claims sent as
// message text instead of by running scripts. A light's Update stores its command in the
// crosswalk's rawState, the messages mark lanes as pending or occupied, and GetState combines the
// two into what the cars see. UpdateSignals has to follow Update, because it grants waiting claims
// and shows or hides the lanes' exits from the newest command.
class CrosswalkTest : public RoadSceneTest
{
protected:
    void SetUp() override
    {
        RoadSceneTest::SetUp();
        // The proxy is attached before the crosswalk is built, since the constructor registers
        // with it as a listener.
        m_Controller.m_pProxy = &m_Proxy;
        for (const char* lane : {"Crosswalk_01_01", "Crosswalk_01_02"})
        {
            // Shown on purpose, so that a test can see the crosswalk hide them.
            AddObject(std::string(lane) + "_in")->SetVisible(true, true);
            AddObject(std::string(lane) + "_out")->SetVisible(true, true);
        }
        for (const char* lamp : {"Traffic_light_01", "Traffic_light_02"})
        {
            AddObject(lamp);
            for (const char* colour : {"_red", "_yellow", "_green"})
                AddObject(std::string(lamp) + colour);
        }
        AddObject("Pedestrian_light_01");
        AddObject("Pedestrian_light_01_green");
        AddObject("Pedestrian_light_01_red");
        // Built after its lane objects, because the constructor looks them up by name.
        m_Crosswalk = std::make_shared<Crosswalk>(&m_Scene, &m_Controller, "Crosswalk_01");
    }

    void Send(const std::string& text)
    {
        std::string message = text;
        m_Crosswalk->OnMessage(message);
    }
    GeomObject* Object(const std::string& name) { return m_Scene.GetGeomObject(name); }
    // Runs the light to the timer value from a fresh cycle, then the signal step.
    void RunTo(TrafficLight& light, float timer)
    {
        // Only the timer starts afresh; lane claims carry over from earlier steps.
        light.timer = 0;
        light.Update(timer);
        m_Crosswalk->UpdateSignals();
    }
    // "r y g" of the first lamp set, each 1 when shown.
    std::string CarLamps()
    {
        std::string shown;
        for (const char* colour : {"_red", "_yellow", "_green"})
            shown += Object(std::string("Traffic_light_01") + colour)->IsVisible() ? '1' : '0';
        return shown;
    }

    // Members are destroyed in reverse order, so the crosswalk goes first and can still take
    // itself off the proxy's list.
    lua_Proxy m_Proxy{nullptr};
    UnitController m_Controller;
    std::shared_ptr<Crosswalk> m_Crosswalk;
};

TEST_F(CrosswalkTest, LanesAreFoundAndHiddenAndTheCrosswalkListensUntilItGoes)
{
    ASSERT_EQ(2u, m_Crosswalk->lanes.size());
    EXPECT_EQ(Object("Crosswalk_01_02_in"), m_Crosswalk->lanes[1].entry);
    EXPECT_EQ(Object("Crosswalk_01_02_out"), m_Crosswalk->lanes[1].exit);
    for (const CrosswalkLane& lane : m_Crosswalk->lanes)
        EXPECT_FALSE(lane.entry->IsVisible() || lane.exit->IsVisible());
    EXPECT_EQ(1u, m_Crosswalk->rawState);
    ASSERT_EQ(1u, m_Proxy.m_Listeners.size());
    EXPECT_EQ(m_Crosswalk.get(), m_Proxy.m_Listeners[0]);

    // No object carries this name, so it finds no lanes, but it listens all the same. Each
    // crosswalk removes only itself from the list.
    auto other = std::make_unique<Crosswalk>(&m_Scene, &m_Controller, "Crosswalk_02");
    EXPECT_TRUE(other->lanes.empty());
    EXPECT_EQ(2u, m_Proxy.m_Listeners.size());
    m_Crosswalk.reset();
    ASSERT_EQ(1u, m_Proxy.m_Listeners.size());
    EXPECT_EQ(other.get(), m_Proxy.m_Listeners[0]);
    other.reset();
    EXPECT_TRUE(m_Proxy.m_Listeners.empty());
}

// Command 2 lets cars go unless a lane is occupied, which gives 0; command 3 gives the walkers 3
// either way. Command 1 is on demand: 3 when occupied, 2 when free. Command 0 and the unknown 7
// give 0.
TEST_F(CrosswalkTest, StateFollowsTheLightsCommandAndTheLanes)
{
    struct Case
    {
        uint32_t rawState;
        bool occupied;
        uint32_t state;
    } cases[] = {{2, false, 2}, {2, true, 0},  {3, false, 3}, {3, true, 3}, {1, true, 3},
                 {1, false, 2}, {0, false, 0}, {0, true, 0},  {7, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "raw " << c.rawState << " occupied " << c.occupied);
        m_Crosswalk->rawState = c.rawState;
        // One occupied lane out of two is enough to make the whole crosswalk occupied.
        m_Crosswalk->lanes[1].occupied = c.occupied;
        EXPECT_EQ(c.occupied, m_Crosswalk->IsOccupied());
        EXPECT_EQ(c.state, m_Crosswalk->GetState());
    }
}

TEST_F(CrosswalkTest, OnDemandAWaitingWalkerClaimsTheCrossingBeforeItsMessage)
{
    YellowTrafficLight light(&m_Scene, "Traffic_light", "Pedestrian_light");
    light.crosswalks = {m_Crosswalk};
    // Starts from another command, so the 1 read below must have been written by the light.
    m_Crosswalk->rawState = 2;
    light.Update(0.1f);
    EXPECT_EQ(1u, m_Crosswalk->rawState);
    EXPECT_EQ(2u, m_Crosswalk->GetState());

    // A visible entry means a walker is waiting, and that alone turns the state to 3 before a
    // message arrives.
    Object("Crosswalk_01_01_in")->SetVisible(true, true);
    EXPECT_EQ(3u, m_Crosswalk->GetState());
    Send("Crosswalk occupied: Crosswalk_01_01_in");
    EXPECT_TRUE(m_Crosswalk->lanes[0].occupied);
    m_Crosswalk->UpdateSignals();
    // The exits of both lanes open, although only the first lane was claimed.
    EXPECT_TRUE(Object("Crosswalk_01_01_out")->IsVisible());
    EXPECT_TRUE(Object("Crosswalk_01_02_out")->IsVisible());

    // The walker hides its entry and crosses; its lane still holds the cars.
    Object("Crosswalk_01_01_in")->SetVisible(false, true);
    EXPECT_EQ(3u, m_Crosswalk->GetState());
    Send("Crosswalk released: Crosswalk_01_01_in");
    EXPECT_EQ(2u, m_Crosswalk->GetState());
    // The release changes the state at once, but the exits close only with the signal step.
    m_Crosswalk->UpdateSignals();
    EXPECT_FALSE(Object("Crosswalk_01_01_out")->IsVisible());
}

TEST_F(CrosswalkTest, YellowLampsBlinkAndTheOtherLampsStayDark)
{
    YellowTrafficLight light(&m_Scene, "Traffic_light", "Pedestrian_light");
    ASSERT_EQ(2u, light.carLamps.size());
    ASSERT_EQ(1u, light.walkerLamps.size());
    // Lit beforehand, so the checks show the light putting it out.
    Object("Pedestrian_light_01_green")->SetVisible(true, true);
    // The steps add up to 0, 0.5, 1.1, 1.9, 2.1, 2.99 and 3.01 s: yellow is lit for the first
    // second of every two and dark for the other.
    const std::pair<float, const char*> steps[] = {{0.0f, "010"}, {0.5f, "010"}, {0.6f, "000"},
                                                   {0.8f, "000"}, {0.2f, "010"}, {0.89f, "010"},
                                                   {0.02f, "000"}};
    float timer = 0;
    for (const auto& [elapsed, lamps] : steps)
    {
        timer += elapsed;
        SCOPED_TRACE(testing::Message() << "timer " << timer);
        light.Update(elapsed);
        EXPECT_EQ(lamps, CarLamps());
        EXPECT_EQ(lamps[1] == '1' ? 3u : 0u, light.phase);
        EXPECT_FALSE(Object("Pedestrian_light_01_green")->IsVisible());
        EXPECT_FALSE(Object("Pedestrian_light_01_red")->IsVisible());
    }
}

TEST_F(CrosswalkTest, TheFullCycleRunsGreenYellowRedEverySixteenSeconds)
{
    TrafficLight light(&m_Scene, "Traffic_light", "Pedestrian_light");
    light.crosswalks = {m_Crosswalk};
    struct Case
    {
        // Green lasts up to and including 10 s, yellow up to and including 11 s, and red until 16
        // s, where green starts again. Times past one cycle wrap: 26.5 - 16 = 10.5 is yellow, and
        // 31.5 - 16 = 15.5 is red.
        float timer;
        uint32_t phase;
        uint32_t command;
        const char* lamps;
        bool walkerGreen;
    } cases[] = {
        {0.0f, 1, 2, "001", false},  {10.0f, 1, 2, "001", false}, {10.5f, 3, 0, "010", false},
        {11.0f, 3, 0, "010", false}, {11.5f, 2, 3, "100", true},  {15.9f, 2, 3, "100", true},
        {16.0f, 1, 2, "001", false}, {26.5f, 3, 0, "010", false}, {31.5f, 2, 3, "100", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer);
        RunTo(light, c.timer);
        EXPECT_EQ(c.phase, light.phase);
        EXPECT_EQ(c.command, m_Crosswalk->rawState);
        EXPECT_EQ(c.lamps, CarLamps());
        EXPECT_EQ(c.walkerGreen, Object("Pedestrian_light_01_green")->IsVisible());
        EXPECT_EQ(!c.walkerGreen, Object("Pedestrian_light_01_red")->IsVisible());
    }
}

TEST_F(CrosswalkTest, AClaimInTheCarsGreenWaitsForTheWalkersPhaseThenHoldsTheCars)
{
    TrafficLight light(&m_Scene, "Traffic_light", "Pedestrian_light");
    light.crosswalks = {m_Crosswalk};
    // At 5 s the cars have green. The claim is only noted as pending and does not stop them, so
    // the state stays 2.
    RunTo(light, 5);
    Send("Crosswalk occupied: Crosswalk_01_02_in");
    EXPECT_TRUE(m_Crosswalk->lanes[1].pending);
    EXPECT_FALSE(m_Crosswalk->lanes[1].occupied);
    EXPECT_EQ(2u, m_Crosswalk->GetState());

    light.Update(7); // 12 s: the walkers' phase
    m_Crosswalk->UpdateSignals();
    EXPECT_TRUE(m_Crosswalk->lanes[1].occupied);
    EXPECT_FALSE(m_Crosswalk->lanes[1].pending);
    EXPECT_TRUE(Object("Crosswalk_01_02_out")->IsVisible());

    // 12 + 6 = 18 s wraps to 2 s. The walker is still on the crossing, so the cars' command 2
    // gives state 0 until the release, while the hidden exit lets no further walker start.
    light.Update(6); // 2 s into the next green
    m_Crosswalk->UpdateSignals();
    EXPECT_EQ(1u, light.phase);
    EXPECT_EQ(0u, m_Crosswalk->GetState());
    EXPECT_FALSE(Object("Crosswalk_01_02_out")->IsVisible());

    Send("Crosswalk released: Crosswalk_01_02_in");
    EXPECT_EQ(2u, m_Crosswalk->GetState());
}

TEST_F(CrosswalkTest, AReleaseOfAFreeLaneLeavesItFree)
{
    // The crosswalk still has its initial on-demand command here, so a free lane gives state 2.
    Send("Crosswalk released: Crosswalk_01_01_in");
    EXPECT_FALSE(m_Crosswalk->lanes[0].occupied || m_Crosswalk->lanes[0].pending);
    EXPECT_EQ(2u, m_Crosswalk->GetState());
    // A pending claim goes with the release too.
    m_Crosswalk->rawState = 2;
    Send("Crosswalk occupied: Crosswalk_01_01_in");
    EXPECT_TRUE(m_Crosswalk->lanes[0].pending);
    Send("Crosswalk released: Crosswalk_01_01_in");
    EXPECT_FALSE(m_Crosswalk->lanes[0].pending);
}

TEST_F(CrosswalkTest, MessagesOfAnotherFormOrNamingNoLaneChangeNothing)
{
    // Under the walkers' command a valid claim is granted at once, so a message accepted by
    // mistake would show immediately.
    m_Crosswalk->rawState = 3;
    for (const char* message :
         {"Crosswalk occupied:Crosswalk_01_01_in", "crosswalk occupied: Crosswalk_01_01_in",
          "Crosswalk waiting: Crosswalk_01_01_in", "Crosswalk occupied: Crosswalk_01_01_out",
          "Crosswalk occupied: Crosswalk_01_01_in ", " Crosswalk occupied: Crosswalk_01_01_in",
          "Crosswalk occupied: ", "Crosswalk occupied: Crosswalk_01_01_in\n", ""})
    {
        SCOPED_TRACE(message);
        Send(message);
        for (const CrosswalkLane& lane : m_Crosswalk->lanes)
            EXPECT_FALSE(lane.occupied || lane.pending);
    }
    // The well-formed message works in the same state, so the others were turned down for their
    // form alone.
    Send("Crosswalk occupied: Crosswalk_01_01_in");
    EXPECT_TRUE(m_Crosswalk->lanes[0].occupied);
    EXPECT_FALSE(m_Crosswalk->lanes[1].occupied);
}

TEST_F(CrosswalkTest, ACrosswalkWithoutLanesOrControllerIsAlwaysFreeOnDemand)
{
    // Without a controller there is nothing to register with, and without lanes nothing can be
    // occupied.
    Crosswalk bare(&m_Scene, nullptr, "Crosswalk_03");
    EXPECT_EQ(nullptr, bare.listenerOwner);
    EXPECT_FALSE(bare.IsOccupied());
    EXPECT_EQ(2u, bare.GetState());
    // The lanes of this name exist in the fixture's scene, but a null scene gives none.
    Crosswalk sceneless(nullptr, &m_Controller, "Crosswalk_01");
    EXPECT_TRUE(sceneless.lanes.empty());
}

TEST_F(CrosswalkTest, MissingLampsAreSkippedAndAnEmptyCycleStaysAtZero)
{
    GeomObject* missing = Object("Traffic_light_02_yellow");
    // Taken out of the scene before it is deleted, so the light built next finds no yellow lamp
    // there.
    m_Scene.RemoveObject(missing);
    delete missing;
    TrafficLight light(&m_Scene, "Traffic_light", "Pedestrian_light");
    ASSERT_EQ(2u, light.carLamps.size());
    EXPECT_EQ(nullptr, light.carLamps[1].yellow);
    // 10.5 s is the yellow phase, the one that would light the missing lamp.
    RunTo(light, 10.5f);
    EXPECT_EQ(3u, light.phase);
    // With all three durations at 0 the cycle has no length to wrap by, and the timer is held at 0
    // instead of advancing to 1.
    light.greenDuration = light.redDuration = light.yellowDuration = 0;
    light.Update(1);
    EXPECT_EQ(0, light.timer);
}
} // namespace
