// Picture choice, reduction and tile layout.
#include <filesystem>

#include "EngineFixture.h"
#include "PictureMemory.h"


// Tests call PreparePicture directly and read what it leaves in SourceImage, BackImage and Tiles;
// no animation step runs, so tiles still stand at their starting positions.
class PrepareTest : public EngineTest {
protected:
    // One picture of the given size in a folder of its own, prepared once.
    TPanelEngine* Prepare(int width, int height, std::map<std::string, std::string> settings = {})
    {
        // The counter gives every call a new folder, so BitmapDir holds exactly one picture and
        // the choice cannot fall on one left by an earlier table row.
        std::string dir = temp.File("pictures-" + std::to_string(++folders_));
        WritePicture(dir + "/picture.bmp", width, height);
        settings["BitmapDir"] = dir;
        // Tables call Prepare repeatedly within one test. The last engine goes before the next
        // starts, so a pointer returned earlier dangles from here on.
        delete Engine;
        Application->OnIdle = nullptr;
        StartEngine(settings);
        Engine->PreparePicture();
        return Engine;
    }

private:
    int folders_ = 0;
};

TEST_F(PrepareTest, ReductionTable)
{
    // With Resize on, the longer side comes down to 320 and the other follows, truncated: 1000 x
    // 999 gives 999 * 320 / 1000 = 319. A picture already within 320 keeps its size and AutoSize.
    // In the preview each axis is then scaled by view over screen: 320 * 152 / 1024 = 47 and 240 *
    // 112 / 768 = 35.
    struct Case {
        int width, height;
        const char* resize;
        HWND preview;
        int viewWidth, viewHeight;
        int expectedWidth, expectedHeight;
        bool expectedAutoSize;
    } cases[] = {
        {800, 600, "1", 0, 1024, 768, 320, 240, false},
        {600, 800, "1", 0, 1024, 768, 240, 320, false},
        {1000, 999, "1", 0, 1024, 768, 320, 319, false},
        {321, 321, "1", 0, 1024, 768, 320, 320, false},
        {320, 100, "1", 0, 1024, 768, 320, 100, true},
        {300, 200, "1", 0, 1024, 768, 300, 200, true},
        {5, 2000, "1", 0, 1024, 768, 0, 320, false},
        {1100, 50, "0", 0, 1024, 768, 1100, 50, true},
        {800, 600, "1", 0x1234, 152, 112, 47, 35, false},        // box fit, then the preview's share
        {1024, 768, "0", 0x1234, 152, 112, 152, 112, false},     // screen-sized picture fills the preview
        {1024, 768, "0", 0x1234, 200, 100, 200, 100, false},     // each axis by its own ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " resize " + c.resize +
                     (c.preview ? " preview" : ""));
        // Preview and view size must be set before Prepare, which starts the engine and lays the
        // picture out in one go.
        PreviewParent = c.preview;
        ViewForm->SetBounds(0, 0, c.viewWidth, c.viewHeight);
        TPanelEngine* engine = Prepare(c.width, c.height, {{"Resize", c.resize}, {"ImageSize", "320"}});
        EXPECT_EQ(engine->SourceImage->Width(), c.expectedWidth);
        EXPECT_EQ(engine->SourceImage->Height(), c.expectedHeight);
        EXPECT_EQ(engine->SourceImage->AutoSize(), c.expectedAutoSize);
        EXPECT_LE(engine->TileCount, engine->PanelDiv * engine->PanelDiv);
        // 5 x 2000 reduces to a width of 5 * 320 / 2000, truncated to 0, which leaves no pixels to
        // cut tiles from.
        if (c.expectedWidth == 0) {
            EXPECT_EQ(engine->TileCount, 0);
        }
    }
}

TEST_F(PrepareTest, ReductionDropsRowsAndColumns)
{
    TPanelEngine* engine = Prepare(800, 600, {{"Resize", "1"}});
    QImage original = PatternPicture(800, 600);
    const QImage& reduced = engine->SourceImage->Picture()->Bitmap()->Image();
    // Each reduced pixel is a copy of one original pixel, never a blend: (157, 3) comes from (392,
    // 7), both coordinates rounded down.
    for (auto [x, y] : {std::pair{0, 0}, {10, 20}, {319, 239}, {157, 3}})
        EXPECT_EQ(reduced.pixel(x, y), original.pixel(x * 800 / 320, y * 600 / 240)) << x << "," << y;
}

TEST_F(PrepareTest, GridEdges)
{
    // Edge number i lies at i * width / columns, rounded down, so 11 pixels in 3 give 3, 7 and 11
    // and the remainder spreads over the columns. Columns never outnumber pixels.
    struct Case {
        int width;
        const char* panelDiv;
        std::vector<int> edges;  // column edges of the first row
    } cases[] = {
        {10, "3", {0, 3, 6, 10}},
        {11, "3", {0, 3, 7, 11}},
        {11, "1", {0, 11}},
        {5, "8", {0, 1, 2, 3, 4, 5}},  // narrower than the grid: one-pixel columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px in " + c.panelDiv);
        TPanelEngine* engine = Prepare(c.width, 4, {{"PanelDiv", c.panelDiv}});
        int cols = static_cast<int>(c.edges.size()) - 1;
        ASSERT_EQ(engine->Cols, cols);
        EXPECT_EQ(engine->Rows, std::min(std::atoi(c.panelDiv), 4));
        for (int col = 0; col < cols; ++col) {
            // Tiles are stored row by row, so the first Cols entries are the top row. Each tile's
            // right edge is the next one's left: no gap and no overlap.
            const TPanelTile& tile = engine->Tiles[col];
            EXPECT_EQ(tile.Source.Left, c.edges[col]);
            EXPECT_EQ(tile.Source.Right, c.edges[col + 1]);
            EXPECT_EQ(tile.Width, c.edges[col + 1] - c.edges[col]);
        }
    }
}

TEST_F(PrepareTest, LayoutDrawsInOrderAndPlacesHomesAroundTheCentre)
{
    struct Case {
        int width, height;
        bool drawsX, drawsY;
    } cases[] = {
        {512, 100, false, true},  // exactly half the view wide: centred, no draw
        {511, 384, true, false},  // one less: drawn, reduced modulo 1
        {200, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TPanelEngine* engine = Prepare(c.width, c.height, {{"PanelDiv", "2"}});
        // Replay the draws: the picture choice, the centre, then two per tile.
        CrtRandom replay;
        // The replay works only with the seed the engine started from and with every number drawn
        // in the same order; one draw more or less shifts all later expectations.
        replay.Seed(1);
        // The picture choice uses up a number even when the folder holds a single picture.
        replay.Next();
        const int vw = 1024, vh = 768;
        // A width of 200 gives a centre in 356..667, so the picture spans at most 256..767, inside
        // the middle half. At 512 the modulus would be 0, hence the fixed centre and no draw.
        int cx = c.drawsX ? replay.Next() % (vw / 2 - c.width) + c.width / 2 + vw / 4 : vw / 2;
        int cy = c.drawsY ? replay.Next() % (vh / 2 - c.height) + c.height / 2 + vh / 4 : vh / 2;
        ASSERT_EQ(engine->TileCount, 4);
        for (int i = 0; i < 4; ++i) {
            const TPanelTile& tile = engine->Tiles[i];
            int rx = replay.Next() % vw;
            int ry = replay.Next() % vh;
            // Starting places are mirrored over the nearer edge of the view: 100 becomes -100, and
            // 700 becomes 2048 - 700 = 1348.
            EXPECT_EQ(tile.X, rx < vw / 2 ? -rx : 2 * vw - rx) << i;
            EXPECT_EQ(tile.Y, ry < vh / 2 ? -ry : 2 * vh - ry) << i;
            EXPECT_EQ(tile.TargetX, tile.Source.Left + cx - c.width / 2) << i;
            EXPECT_EQ(tile.TargetY, tile.Source.Top + cy - c.height / 2) << i;
        }
        // The picture stands in the middle half of the view.
        EXPECT_GE(engine->Tiles[0].TargetX, vw / 4);
        EXPECT_LE(engine->Tiles[3].TargetX + engine->Tiles[3].Width, vw / 4 + vw / 2);
    }
}

TEST_F(PrepareTest, BackgroundIsBlackAndViewSized)
{
    TPanelEngine* engine = Prepare(40, 30);
    const QImage& back = engine->BackImage->Picture()->Bitmap()->Image();
    EXPECT_EQ(back.size(), QSize(1024, 768));
    EXPECT_EQ(back.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(1023, 767), qRgb(0, 0, 0));
    EXPECT_EQ(engine->BackImage->Width(), 1024);
}

TEST_F(PrepareTest, GuardsAgainstEmptyViewsAndNegativeSizes)
{
    // Starting positions are drawn modulo the view's size, so a view 0 pixels wide must yield no
    // tiles instead of dividing by zero.
    ViewForm->SetBounds(0, 0, 0, 768);
    EXPECT_EQ(Prepare(40, 30)->TileCount, 0);
    ViewForm->SetBounds(0, 0, 1024, 768);
    TPanelEngine* engine = Prepare(40, 30, {{"Resize", "1"}, {"ImageSize", "-5"}});
    EXPECT_EQ(engine->TileCount, 0);
    EXPECT_GE(engine->SourceImage->Width(), 0);
}

// The picture shown last is let go before the next is decoded: the next takes its memory, and
// the show holds one photograph at a time.
TEST_F(PrepareTest, NextPictureTakesTheMemoryOfTheLast)
{
    std::string dir = temp.File("photos");
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(PatternPicture(640, 480).save(QString::fromStdString(dir + "/" + name), "JPEG"));
    StartEngine({{"BitmapDir", dir}, {"Resize", "0"}});
    Engine->PreparePicture();
    // Only the address is kept: the second PreparePicture releases this buffer, so it may be
    // compared but not read. Both pictures have the same size and Resize is off, so the next one
    // fits the same block.
    const uchar* first = Engine->SourceImage->Picture()->Bitmap()->Image().constBits();
    ASSERT_NE(first, nullptr);
    Engine->PreparePicture();
    EXPECT_EQ(Engine->SourceImage->Picture()->Bitmap()->Image().constBits(), first);
    EXPECT_EQ(SpareBufferBytes(), 0u) << "no second buffer kept aside";
}
