// A form shown as the saver shows its window (no frame, on top, off the taskbar), hidden and
// shown again. Prints its window id once shown the second time and lives until killed.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "Forms.h"

namespace {

void Settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication qt(argc, argv);
    TApplication application;
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetFormStyle(fsStayOnTop);
    form->SetBounds(10, 10, 200, 100);
    Application->SetShowMainFormOnTaskBar(false);
    for (int times = 0; times < 2; ++times) {
        if (times > 0) {
            form->hide();
            Settle();
        }
        form->Handle();
        form->show();
        Settle();
    }
    std::printf("%lu\n", static_cast<unsigned long>(form->Handle()));
    std::fflush(stdout);
    return QApplication::exec();
}
