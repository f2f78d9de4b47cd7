// The application while a picture takes long to load, and where its errors go in a preview.
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "Forms.h"
#include "HostileJpeg.h"
#include "TestFiles.h"

namespace {

// A preview may run under a screen locker: a box there would stand above the locked screen,
// showing a path to whoever passes, and nobody could close it.
TEST(ErrorsInAPreview, GoToStandardErrorAsOneLineAndNeverIntoAWindow)
{
    const Exception error("画像ファイルを開けません: /p/x.jpg\n(No such file or directory)");
    struct Case {
        const char* name;
        HWND parent;
        std::function<void(TApplication&)> report;
        int boxes;
        std::string standardError;
    } cases[] = {
        {"full screen", 0, [&](TApplication& a) { a.ShowException(error); }, 1, ""},
        {"preview", 0x1234, [&](TApplication& a) { a.ShowException(error); }, 0,
         "qelm.scr: 画像ファイルを開けません: /p/x.jpg (No such file or directory)\n"},
        {"silent exception", 0, [](TApplication& a) { a.ShowException(EAbort("stop")); }, 0, ""},
        {"silent exception in a preview", 0x1234, [](TApplication& a) { a.ShowException(EAbort("stop")); }, 0, ""},
        {"silent exception from a handler", 0, [](TApplication& a) { a.Guard([] { throw EAbort("stop"); }); }, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TApplication application;
        TForm* form = nullptr;
        application.CreateForm(form);
        form->SetParentWindow(c.parent);
        int boxes = 0;
        MessageBoxHook = [&](QMessageBox&) { ++boxes; };
        ::testing::internal::CaptureStderr();
        c.report(application);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.standardError);
        EXPECT_EQ(boxes, c.boxes);
        MessageBoxHook = nullptr;
    }
}

// The running application while its idle handler loads a picture that would take seconds:
// the handler is not called again meanwhile, and ending the application ends the load.
TEST(LoadingAPicture, TheIdleHandlerIsNotCalledAgainMeanwhileAndTerminateEndsTheRun)
{
    TempDir dir;
    const std::string path = dir.File("slow.jpg");
    WriteFile(path, HostileProgressiveJpeg(4000, 4000, 499));
    TApplication application;
    TForm* form = nullptr;
    application.CreateForm(form);
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    std::string outcome = "not loaded";
    PictureRequest request;
    request.whileWaiting = [&] { return application.ProcessMessagesWhileWaiting(); };
    application.OnIdle = [&](TObject*, bool& done) {
        done = false;
        ++calls;
        deepest = std::max(deepest, ++depth);
        try {
            TPicture picture;
            picture.LoadFromFile(path, request);
            outcome = "loaded";
        } catch (const EAbort&) {
            outcome = "stopped";
        }
        --depth;
    };
    QTimer::singleShot(200, [&] { application.Terminate(); });

    application.Run();

    EXPECT_EQ(outcome, "stopped");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deepest, 1);
}

}  // namespace
