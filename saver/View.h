// The saver window: full screen, or a preview inside a host window; the engine draws on it.
#pragma once

#include "Forms.h"
#include "PanelEngine.h"

class TViewForm : public TForm {
    Q_OBJECT

public:
    explicit TViewForm(TComponent* owner);
    ~TViewForm() override;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, unsigned short& key, TShiftState shift);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormCloseQuery(TObject* sender, bool& canClose);

    TPoint StartCursor{0, 0};  // the reference point of the movement rule
    int OsPlatform = 0;

    static constexpr int MoveThreshold = 30;
    static constexpr int GrabRetryMilliseconds = 3000;

protected:
    void Dispatch(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;

private:
    void WMSysCommand(TMessage& message);
    bool PasswordRequired() const;
    bool VerifyPassword();
};

extern TViewForm* ViewForm;
extern TPanelEngine* Engine;
