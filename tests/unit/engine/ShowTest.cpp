// The animation step: the motion law, the four states, and a whole cycle.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "EngineFixture.h"

class ShowTest : public EngineTest {
protected:
    static constexpr int HoldCalls = 200;  // how long a picture stays whole, in idle calls

    TPanelEngine* StartOnOnePicture(int width, int height, std::map<std::string, std::string> settings = {})
    {
        WritePicture(temp.File("p/picture.bmp"), width, height);
        settings["BitmapDir"] = temp.File("p");
        return StartEngine(settings, 7);
    }

    // A prepared engine whose only tile stands where the test puts it.
    TPanelEngine* OneTileAt(int speed, TEngineState state, double x, double y, int targetX, int targetY)
    {
        TPanelEngine* engine = StartOnOnePicture(40, 30, {{"Speed", std::to_string(speed)}, {"PanelDiv", "1"}});
        engine->PreparePicture();
        engine->TileCount = 1;
        TPanelTile& tile = engine->Tiles[0];
        tile.X = x;
        tile.Y = y;
        tile.TargetX = targetX;
        tile.TargetY = targetY;
        engine->State = state;
        return engine;
    }

    static void Step(TPanelEngine* engine)
    {
        bool done = true;
        engine->IdleStep(nullptr, done);
        EXPECT_FALSE(done);
    }
};

// The swirl grows in bands of the distance to home (measured along the axes) over Speed:
// at 32, 8 and 2 steps away it grows by one, and within one step the tile lands.
TEST_F(ShowTest, MotionLaw)
{
    struct Case {
        int speed;
        TEngineState state;
        int offsetX, offsetY;  // home minus position
        double expectedVx, expectedVy;
    } cases[] = {
        {4, esAssemble, 128, 0, 4, 12},    // 32 steps away: three times as fast sideways
        {4, esAssemble, 127, 0, 4, 8},
        {4, esAssemble, 32, 0, 4, 8},      // 8 steps: twice
        {4, esAssemble, 31, 0, 4, 4},
        {4, esAssemble, 8, 0, 4, 4},       // 2 steps: as fast sideways as inward
        {4, esAssemble, 7, 0, 4, 0},
        {4, esAssemble, 5, 0, 4, 0},       // more than one step: Speed inward, no swirl
        {4, esAssemble, 4, 0, 4, 0},       // exactly one step: lands
        {4, esAssemble, 3, 0, 3, 0},       // less: lands, no overshoot
        {20, esAssemble, 3, 4, 3, 4},
        {4, esAssemble, -64, 64, -8, -4},  // the distance adds both axes' lengths
        {4, esAssemble, 0, -10, 4, -4},
        {4, esAssemble, 200, 0, 4, 12},
        {4, esDisperse, 128, 0, -4, -12},  // outward, mirrored
        {4, esDisperse, 32, 0, -4, -8},
        {4, esDisperse, 8, 0, -4, -4},
        {4, esDisperse, 3, 0, -3, 0},
        {0, esAssemble, 100, 0, 1, 3},     // a Speed below 1 moves as Speed 1
        {-5, esAssemble, 100, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " offset " + std::to_string(c.offsetX) + "," +
                     std::to_string(c.offsetY) + " state " + std::to_string(c.state));
        delete Engine;
        Application->OnIdle = nullptr;
        TPanelEngine* engine = OneTileAt(c.speed, c.state, 400, 300, 400 + c.offsetX, 300 + c.offsetY);
        Step(engine);
        EXPECT_DOUBLE_EQ(engine->Tiles[0].X - 400, c.expectedVx);
        EXPECT_DOUBLE_EQ(engine->Tiles[0].Y - 300, c.expectedVy);
    }
}

TEST_F(ShowTest, DispersalBoundsAreInclusive)
{
    struct Case {
        double x, y;
        bool moves;
    } cases[] = {
        {1024, 300, true},   // left edge exactly at the view's width: still on the view
        {-40, 300, true},    // right edge exactly at 0 (the tile is 40 wide)
        {1024.5, 300, false},
        {-40.5, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x));
        delete Engine;
        Application->OnIdle = nullptr;
        TPanelEngine* engine = OneTileAt(4, esDisperse, c.x, c.y, 500, 300);
        Step(engine);
        EXPECT_EQ(engine->Tiles[0].X != c.x, c.moves);
        EXPECT_EQ(engine->State, c.moves ? esDisperse : esPrepare);
    }
}

// Every tile of a 900-tile picture resting at home, one call before the hold ends: the
// next call runs the first dispersal step.
class DispersalTest : public ShowTest {
protected:
    static constexpr int Side = 30;
    static constexpr int TileTotal = Side * Side;

    TPanelEngine* HeldPicture(std::uint32_t seed)
    {
        TPanelEngine* engine = StartOnOnePicture(Side * 3, Side * 2, {{"PanelDiv", std::to_string(Side)}});
        engine->Random.Seed(seed);
        engine->PreparePicture();
        EXPECT_EQ(engine->TileCount, TileTotal);
        for (int i = 0; i < engine->TileCount; ++i) {
            engine->Tiles[i].X = engine->Tiles[i].TargetX;
            engine->Tiles[i].Y = engine->Tiles[i].TargetY;
        }
        engine->State = esHold;
        engine->Tick = HoldCalls - 1;
        return engine;
    }

    static int TilesAtHome(const TPanelEngine& engine)
    {
        int home = 0;
        for (int i = 0; i < engine.TileCount; ++i)
            home += engine.Tiles[i].X == engine.Tiles[i].TargetX && engine.Tiles[i].Y == engine.Tiles[i].TargetY;
        return home;
    }
};

// Resting tiles break away at random, spread over the first hundred dispersal steps: about one
// in a hundred of them in each step, never a crowd at once; in the hundredth step every tile
// still resting goes.
TEST_F(DispersalTest, TilesBreakAwayAFewPerStepOverAHundredSteps)
{
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        delete Engine;
        Application->OnIdle = nullptr;
        TPanelEngine* engine = HeldPicture(seed);
        int resting = TileTotal;
        int mostInOneStep = 0;
        for (int step = 1; step <= 99; ++step) {
            Step(engine);
            ASSERT_EQ(engine->State, esDisperse);
            const int nowResting = TilesAtHome(*engine);
            mostInOneStep = std::max(mostInOneStep, resting - nowResting);
            resting = nowResting;
            if (step == 1) {
                EXPECT_GE(resting, TileTotal - 30) << "about 9 of 900 go in the first step";
            }
            if (step == 50) {
                EXPECT_NEAR(resting, TileTotal / 2.0, 90) << "and about half in the first fifty";
            }
        }
        EXPECT_LE(mostInOneStep, 30);
        EXPECT_GE(resting, 1);
        Step(engine);  // the hundredth
        EXPECT_LE(TilesAtHome(*engine), 2) << "only a tile whose kick came out as (0, 0) can stay";
    }
}

// After the hundredth step a tile still resting (its kick was (0, 0)) keeps breaking away
// with a chance of about one in a hundred per step, not all at once.
TEST_F(DispersalTest, LateStepsStillReleaseAboutOneTileInAHundred)
{
    TPanelEngine* engine = HeldPicture(5);
    Step(engine);
    engine->Tick = 150;  // as if every tile had drawn a kick of (0, 0) so far
    for (int i = 0; i < engine->TileCount; ++i) {
        engine->Tiles[i].X = engine->Tiles[i].TargetX;
        engine->Tiles[i].Y = engine->Tiles[i].TargetY;
    }
    int resting = TileTotal;
    for (int step = 0; step < 10; ++step) {
        Step(engine);
        const int nowResting = TilesAtHome(*engine);
        EXPECT_LE(resting - nowResting, 30) << "at Tick " << engine->Tick;
        resting = nowResting;
    }
    EXPECT_NEAR(resting, TileTotal * 0.9, 40);
}

// A tile breaking away gets a kick of whole pixels, each axis on its own in -5..4, and leaves
// the background black behind it.
TEST_F(DispersalTest, KickIsWholePixelsFromMinusFiveToFourOnEachAxis)
{
    TPanelEngine* engine = HeldPicture(11);
    std::vector<bool> left(TileTotal, false);
    std::set<std::pair<int, int>> kicks;
    for (int step = 0; step < 100; ++step) {
        Step(engine);
        const QImage back = engine->BackImage->Picture()->Bitmap()->Image();
        for (int i = 0; i < TileTotal; ++i) {
            const TPanelTile& tile = engine->Tiles[i];
            const bool home = tile.X == tile.TargetX && tile.Y == tile.TargetY;
            if (left[i] || home)
                continue;
            left[i] = true;
            const double kickX = tile.X - tile.TargetX;
            const double kickY = tile.Y - tile.TargetY;
            ASSERT_EQ(kickX, std::trunc(kickX)) << "tile " << i;
            ASSERT_EQ(kickY, std::trunc(kickY)) << "tile " << i;
            kicks.insert({int(kickX), int(kickY)});
            EXPECT_EQ(back.pixel(tile.TargetX, tile.TargetY), qRgb(0, 0, 0)) << "tile " << i;
        }
    }
    std::set<std::pair<int, int>> expected;
    for (int x = -5; x <= 4; ++x)
        for (int y = -5; y <= 4; ++y)
            if (x != 0 || y != 0)
                expected.insert({x, y});
    EXPECT_EQ(kicks, expected);
}

TEST_F(ShowTest, WholeCycle)
{
    TPanelEngine* engine = StartOnOnePicture(64, 48, {{"PanelDiv", "4"}, {"Speed", "20"}});
    ASSERT_TRUE(IdleHandlerInstalled());

    Step(engine);
    EXPECT_EQ(engine->State, esAssemble);
    EXPECT_EQ(engine->Tick, 1);
    int calls = 1;
    while (engine->State == esAssemble && calls < 10000) {
        Step(engine);
        ++calls;
    }
    ASSERT_EQ(engine->State, esHold);
    EXPECT_EQ(engine->Tick, 0);

    // Assembled: the background holds the picture pixel for pixel at its home, and so does the view.
    const TPanelTile& first = engine->Tiles[0];
    QImage picture = PatternPicture(64, 48);
    QImage back = engine->BackImage->Picture()->Bitmap()->Image();
    QImage view = *ViewForm->Canvas()->Target();
    EXPECT_EQ(back.copy(first.TargetX, first.TargetY, 64, 48), picture);
    EXPECT_EQ(view.copy(first.TargetX, first.TargetY, 64, 48), picture);
    EXPECT_EQ(view.pixel(first.TargetX - 1, first.TargetY), qRgb(0, 0, 0));

    // The hold lasts 200 calls; the one that ends it runs the first dispersal step.
    for (int i = 1; i < HoldCalls; ++i)
        Step(engine);
    EXPECT_EQ(engine->State, esHold);
    EXPECT_EQ(engine->Tick, HoldCalls - 1);
    Step(engine);
    EXPECT_EQ(engine->State, esDisperse);
    EXPECT_EQ(engine->Tick, 0);

    calls = 0;
    while (engine->State == esDisperse && calls < 100000) {
        Step(engine);
        ++calls;
    }
    ASSERT_EQ(engine->State, esPrepare);
    for (int i = 0; i < engine->TileCount; ++i) {
        const TPanelTile& tile = engine->Tiles[i];
        EXPECT_TRUE(tile.X + tile.Width < 0 || tile.X > 1024 || tile.Y + tile.Height < 0 || tile.Y > 768) << i;
    }
    // Every tile erased its last place on the view: nothing is left there.
    QImage black(1024, 768, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(*ViewForm->Canvas()->Target(), black);

    Step(engine);
    EXPECT_EQ(engine->State, esAssemble);
}

TEST_F(ShowTest, PictureThatFailsLeavesStateForTheNextTry)
{
    WriteFile(temp.File("p/broken.jpg"), "not a picture");
    TPanelEngine* engine = StartEngine({{"BitmapDir", temp.File("p")}});
    engine->Tick = 5;
    bool done = true;
    EXPECT_THROW(engine->IdleStep(nullptr, done), Exception);
    EXPECT_FALSE(done);
    EXPECT_EQ(engine->State, esPrepare);
    EXPECT_EQ(engine->Tick, 5);
}

TEST_F(ShowTest, EmptyLayoutCyclesThroughTheStates)
{
    TPanelEngine* engine = StartOnOnePicture(40, 30, {{"PanelDiv", "0"}});
    Step(engine);
    EXPECT_EQ(engine->TileCount, 0);
    EXPECT_EQ(engine->State, esHold);  // assembly ends in the call that prepared
    for (int i = 0; i < HoldCalls; ++i)
        Step(engine);
    EXPECT_EQ(engine->State, esPrepare);  // dispersal ends in its first step
}
