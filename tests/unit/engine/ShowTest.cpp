// The animation step: the motion law, the four states, and a whole cycle.
#include "EngineFixture.h"

class ShowTest : public EngineTest {
protected:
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

TEST_F(ShowTest, MotionLaw)
{
    struct Case {
        int speed;
        TEngineState state;
        int offsetX, offsetY;  // home minus position
        double expectedVx, expectedVy;
    } cases[] = {
        {20, esAssemble, 3, 4, 3, 4},      // closer than Speed: lands at once
        {4, esAssemble, 100, 0, 4, 8},     // q = 25: swirl factor 2
        {4, esDisperse, 100, 0, -4, -8},   // the same, outward
        {4, esAssemble, 200, 0, 4, 12},    // q = 50: factor 3
        {4, esAssemble, 0, -10, 4, -4},    // q = 2.5: factor 1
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
    for (int i = 1; i < TPanelEngine::HoldSteps; ++i)
        Step(engine);
    EXPECT_EQ(engine->State, esHold);
    EXPECT_EQ(engine->Tick, TPanelEngine::HoldSteps - 1);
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
    for (int i = 0; i < TPanelEngine::HoldSteps; ++i)
        Step(engine);
    EXPECT_EQ(engine->State, esPrepare);  // dispersal ends in its first step
}
