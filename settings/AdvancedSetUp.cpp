#include "AdvancedSetUp.h"

#include <algorithm>

#include "IniFiles.h"
#include "SettingsFile.h"
#include "SysUtils.h"
#include "Translation.h"

namespace {

constexpr const char* HoldSecondsMessage = QT_TRANSLATE_NOOP("TFormAdvanced", "表示時間は、0～3600秒までです。");

// A value the engine would not take reads as the setting's default, as the engine reads it.
int ReadChoice(const TIniFile& ini, const char* key, int count)
{
    const int value = ini.ReadInteger(SettingsSection, key, 0);
    return value >= 0 && value < count ? value : 0;
}

}  // namespace

TFormAdvanced::TFormAdvanced(TForm* owner) : TForm(owner)
{
    setupUi(this);
    Preview = std::make_unique<TSettingsPreview>(PanelPreview, [this](TIniFile& ini) { WritePreviewSettings(ini); });
    setParent(owner, windowFlags() | Qt::Dialog);
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    setWindowModality(Qt::ApplicationModal);
    setFont(FormFont("ＭＳ Ｐゴシック", 12));
    ButtonOk->OnClick = [this](TObject* sender) { ButtonOkClick(sender); };
    ButtonCancel->OnClick = [this](TObject* sender) { ButtonCancelClick(sender); };
    auto changed = [this] { Preview->Changed(); };
    connect(ComboBoxFit, &QComboBox::currentIndexChanged, this, changed);
    connect(ComboBoxOrder, &QComboBox::currentIndexChanged, this, changed);
    connect(CheckBoxRecursive, &QCheckBox::toggled, this, changed);
    connect(CheckBoxAllFormats, &QCheckBox::toggled, this, changed);
    EditHoldSeconds->OnChange = [changed](TObject*) { changed(); };
}

void TFormAdvanced::Open(std::optional<TSetUpValues> setUp)
{
    setUp_ = std::move(setUp);
    Load();
    Show();
    ButtonOk->setFocus();
    Preview->Start();
}

// However the dialog goes, OK, Cancel or its window's close box, the show goes with it.
void TFormAdvanced::hideEvent(QHideEvent* event)
{
    Preview->Stop();
    TForm::hideEvent(event);
}

void TFormAdvanced::Load()
{
    TIniFile ini(SettingsFileName);
    loaded_.fit = ReadChoice(ini, KeyFit, ComboBoxFit->count());
    loaded_.order = ReadChoice(ini, KeyOrder, ComboBoxOrder->count());
    loaded_.recursive = ini.ReadInteger(SettingsSection, KeyRecursive, 0) != 0 ? 1 : 0;
    loaded_.allFormats = ini.ReadInteger(SettingsSection, KeyAllFormats, 0) != 0 ? 1 : 0;
    loaded_.holdSeconds = std::clamp(ini.ReadInteger(SettingsSection, KeyHoldSeconds, 0), 0, MaxHoldSeconds);
    ComboBoxFit->setCurrentIndex(loaded_.fit);
    ComboBoxOrder->setCurrentIndex(loaded_.order);
    CheckBoxRecursive->setChecked(loaded_.recursive != 0);
    CheckBoxAllFormats->setChecked(loaded_.allFormats != 0);
    EditHoldSeconds->SetText(IntToStr(loaded_.holdSeconds));
}

// The controls' values; none when the hold time is not a number of seconds in range, which
// is then said.
std::optional<TFormAdvanced::Values> TFormAdvanced::Chosen() const
{
    Values chosen;
    chosen.fit = ComboBoxFit->currentIndex();
    chosen.order = ComboBoxOrder->currentIndex();
    chosen.recursive = CheckBoxRecursive->isChecked() ? 1 : 0;
    chosen.allFormats = CheckBoxAllFormats->isChecked() ? 1 : 0;
    try {
        chosen.holdSeconds = StrToInt(EditHoldSeconds->Text());
    } catch (const EConvertError&) {
        chosen.holdSeconds = -1;
    }
    if (chosen.holdSeconds < 0 || chosen.holdSeconds > MaxHoldSeconds) {
        ShowMessage(Tr("TFormAdvanced", HoldSecondsMessage));
        return std::nullopt;
    }
    return chosen;
}

// The controls' values, a hold time being typed reading as the one loaded.
TFormAdvanced::Values TFormAdvanced::Previewed() const
{
    Values shown = loaded_;
    shown.fit = ComboBoxFit->currentIndex();
    shown.order = ComboBoxOrder->currentIndex();
    shown.recursive = CheckBoxRecursive->isChecked() ? 1 : 0;
    shown.allFormats = CheckBoxAllFormats->isChecked() ? 1 : 0;
    try {
        const int hold = StrToInt(EditHoldSeconds->Text());
        if (hold >= 0 && hold <= MaxHoldSeconds)
            shown.holdSeconds = hold;
    } catch (const EConvertError&) {
    }
    return shown;
}

void TFormAdvanced::WritePreviewSettings(TIniFile& ini) const
{
    if (setUp_) {
        ini.WriteString(SettingsSection, KeyBitmapDir, setUp_->bitmapDir);
        ini.WriteInteger(SettingsSection, KeyPanelDiv, setUp_->panelDiv);
        ini.WriteInteger(SettingsSection, KeySpeed, setUp_->speed);
        ini.WriteInteger(SettingsSection, KeyImageSize, setUp_->imageSize);
        ini.WriteInteger(SettingsSection, KeyResize, setUp_->resize);
    }
    const Values shown = Previewed();
    ini.WriteInteger(SettingsSection, KeyFit, shown.fit);
    ini.WriteInteger(SettingsSection, KeyRecursive, shown.recursive);
    ini.WriteInteger(SettingsSection, KeyAllFormats, shown.allFormats);
    ini.WriteInteger(SettingsSection, KeyOrder, shown.order);
    ini.WriteInteger(SettingsSection, KeyHoldSeconds, shown.holdSeconds);
}

void TFormAdvanced::ButtonOkClick(TObject*)
{
    const std::optional<Values> chosen = Chosen();
    if (!chosen)
        return;
    TIniFile ini(SettingsFileName);
    auto write = [&](const char* key, int value, int loaded) {
        if (value != loaded)
            ini.WriteInteger(SettingsSection, key, value);
    };
    write(KeyFit, chosen->fit, loaded_.fit);
    write(KeyRecursive, chosen->recursive, loaded_.recursive);
    write(KeyAllFormats, chosen->allFormats, loaded_.allFormats);
    write(KeyOrder, chosen->order, loaded_.order);
    write(KeyHoldSeconds, chosen->holdSeconds, loaded_.holdSeconds);
    Close();
}

void TFormAdvanced::ButtonCancelClick(TObject*) { Close(); }
