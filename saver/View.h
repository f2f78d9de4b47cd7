// The saver window: full screen, or a preview inside a host window; the engine draws on it.
#pragma once

#include <memory>

#include "Forms.h"
#include "PanelEngine.h"

class ScreenLock;
class TMonitorShows;

class TViewForm : public TForm {
    Q_OBJECT

public:
    explicit TViewForm(TComponent* owner);
    // The window of another monitor of the full-screen saver: its own show on that monitor;
    // its input goes to the main window's dismissal rules.
    TViewForm(TComponent* owner, TViewForm* mainView, const TRect& monitor, int showNumber);
    ~TViewForm() override;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, unsigned short& key, TShiftState shift);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);

    TPoint StartCursor{0, 0};  // the reference point of the movement rule, in screen pixels
    int OsPlatform = 0;

    // The monitor this window covers (the primary one for the main window and the preview).
    const TRect& Monitor() const { return monitor_; }
    // Covers another monitor: the window moves there and its show starts again.
    void MoveToMonitor(const TRect& monitor);
    // A show of its own, measured against this window's monitor; made anew when the window
    // moves. The main window's starts first: the other monitors' shows go round in its order.
    void StartShow();
    // This window's own engine; Engine points at the main window's.
    TPanelEngine* ShowEngine() const { return engine_; }
    // The other monitors' windows of a full-screen saver; empty in a preview.
    TMonitorShows* OtherMonitors() const { return otherMonitors_.get(); }

    static constexpr int MoveThreshold = 30;
    static constexpr int GrabRetryMilliseconds = 3000;

protected:
    void Dispatch(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;

private:
    void ApplyFormResource();
    void PlaceOnMonitor();
    void ShowInPreviewHost();
    void HoldInput();
    TViewForm& MainView() { return mainView_ ? *mainView_ : *this; }
    void WMSysCommand(TMessage& message);
    bool PasswordRequired() const;
    bool VerifyPassword();

    TViewForm* mainView_ = nullptr;
    TRect monitor_{0, 0, 0, 0};
    int showNumber_ = 0;
    TPanelEngine* engine_ = nullptr;
    std::unique_ptr<ScreenLock> lock_;
    std::unique_ptr<TMonitorShows> otherMonitors_;
};

extern TViewForm* ViewForm;
extern TPanelEngine* Engine;
