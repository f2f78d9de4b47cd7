/*
 * Builds the backing store presenter itself and leaves every other choice to the display system in
 * use.
 */
#include "Presenter.h"

#include "BackingStorePresenter.h"
#include "DisplaySystem.h"

std::unique_ptr<Presenter> MakeBackingStorePresenter(QWidget& window)
{
    return std::make_unique<BackingStorePresenter>(window);
}

std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size)
{
    return CurrentDisplay().ChoosePresenter(window, size);
}
