#include "Presenter.h"

#include <QGuiApplication>

#include "BackingStorePresenter.h"
#include "SharedMemoryPresenter.h"

std::unique_ptr<Presenter> MakeBackingStorePresenter(QWidget& window)
{
    return std::make_unique<BackingStorePresenter>(window);
}

std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (std::unique_ptr<Presenter> shared = SharedMemoryPresenter::Make(window, size))
            return shared;
    return MakeBackingStorePresenter(window);
}
