// Unit AdvancedSetUp: the "詳細設定" dialog, opened from the setup dialog, which edits the
// settings for photo collections (Fit, Recursive, AllFormats, Order, HoldSeconds, Caption) and
// no other.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Forms.h"
#include "SettingsFile.h"
#include "SettingsPreview.h"
#include "StdCtrls.h"
#include "ui_AdvancedSetUp.h"

// The setup dialog's values as they stand, for the preview to show before they are saved.
struct TSetUpValues {
    std::string bitmapDir;
    int panelDiv = 0;
    int speed = 0;
    int imageSize = 0;
    int resize = 0;
};

// The five settings of the setup dialog, in the file's order.
void WriteSetUpValues(TIniFile& ini, const TSetUpValues& values);

// The controls are the form description's (resources/AdvancedSetUp.ui). Each opening reads the
// file afresh; OK writes only the keys whose value was changed here, so that OK on an untouched
// dialog leaves the file as it was. While it is open, PanelPreview shows the show with the
// settings as they are being chosen.
class TFormAdvanced : public TForm, public Ui::TFormAdvanced {
    Q_OBJECT

public:
    // A window of the owner's, modal while it is shown.
    explicit TFormAdvanced(TForm* owner);

    // Loads the settings and shows the dialog; the preview takes setUp's values over the saved ones.
    void Open(std::optional<TSetUpValues> setUp = std::nullopt);
    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);

    std::unique_ptr<TSettingsPreview> Preview;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    std::optional<TAdvancedSettings> Chosen() const;
    TAdvancedSettings Previewed() const;
    TAdvancedSettings Controls() const;
    void WritePreviewSettings(TIniFile& ini) const;

    TAdvancedSettings loaded_;
    std::optional<TSetUpValues> setUp_;
};
