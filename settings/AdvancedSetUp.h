// Unit AdvancedSetUp: the "詳細設定" dialog, opened from the setup dialog, which edits the
// settings for photo collections (Fit, Recursive, AllFormats, Order, HoldSeconds) and no other.
#pragma once

#include <optional>

#include "Forms.h"
#include "StdCtrls.h"
#include "ui_AdvancedSetUp.h"

// The controls are the form description's (resources/AdvancedSetUp.ui). Each opening reads the
// file afresh; OK writes only the keys whose value was changed here, so that OK on an untouched
// dialog leaves the file as it was.
class TFormAdvanced : public TForm, public Ui::TFormAdvanced {
    Q_OBJECT

public:
    // A window of the owner's, modal while it is shown.
    explicit TFormAdvanced(TForm* owner);

    // Loads the settings and shows the dialog.
    void Open();
    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);

private:
    struct Values {
        int fit = 0;
        int order = 0;
        int recursive = 0;
        int allFormats = 0;
        int holdSeconds = 0;
    };
    void Load();
    std::optional<Values> Chosen() const;

    Values loaded_;
};
