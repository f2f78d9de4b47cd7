#include "AdvancedSetUp.h"

#include "IniFiles.h"
#include "SettingsFile.h"
#include "SysUtils.h"
#include "Translation.h"

namespace {

constexpr const char* HoldSecondsMessage = QT_TRANSLATE_NOOP("TFormAdvanced", "表示時間は、0～3600秒までです。");

// The hold time typed, when it is a number of seconds in range.
std::optional<int> TypedHoldSeconds(const TEdit& edit)
{
    int seconds = 0;
    if (TryStrToInt(edit.Text(), seconds) && seconds >= 0 && seconds <= MaxHoldSeconds)
        return seconds;
    return std::nullopt;
}

// Each setting in the file's order; with unchanged, only those that differ from it.
void WriteAdvancedSettings(TIniFile& ini, const TAdvancedSettings& values, const TAdvancedSettings* unchanged = nullptr)
{
    auto write = [&](const char* key, int value, int old) {
        if (!unchanged || value != old)
            ini.WriteInteger(SettingsSection, key, value);
    };
    const TAdvancedSettings old = unchanged ? *unchanged : TAdvancedSettings{};
    write(KeyFit, values.Fit, old.Fit);
    write(KeyRecursive, values.Recursive, old.Recursive);
    write(KeyAllFormats, values.AllFormats, old.AllFormats);
    write(KeyOrder, values.Order, old.Order);
    write(KeyHoldSeconds, values.HoldSeconds, old.HoldSeconds);
    write(KeyCaption, values.Caption, old.Caption);
}

}  // namespace

void WriteSetUpValues(TIniFile& ini, const TSetUpValues& values)
{
    ini.WriteString(SettingsSection, KeyBitmapDir, values.bitmapDir);
    ini.WriteInteger(SettingsSection, KeyPanelDiv, values.panelDiv);
    ini.WriteInteger(SettingsSection, KeySpeed, values.speed);
    ini.WriteInteger(SettingsSection, KeyImageSize, values.imageSize);
    ini.WriteInteger(SettingsSection, KeyResize, values.resize);
}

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
    connect(ComboBoxCaption, &QComboBox::currentIndexChanged, this, changed);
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

// The settings as the show reads them: a value it would not take reads as off here too.
void TFormAdvanced::Load()
{
    loaded_ = ReadAdvancedSettings(TIniFile(SettingsFileName));
    ComboBoxFit->setCurrentIndex(loaded_.Fit);
    ComboBoxOrder->setCurrentIndex(loaded_.Order);
    ComboBoxCaption->setCurrentIndex(loaded_.Caption);
    CheckBoxRecursive->setChecked(loaded_.Recursive);
    CheckBoxAllFormats->setChecked(loaded_.AllFormats);
    EditHoldSeconds->SetText(IntToStr(loaded_.HoldSeconds));
}

// The controls' values; none when the hold time is not a number of seconds in range, which
// is then said.
std::optional<TAdvancedSettings> TFormAdvanced::Chosen() const
{
    const std::optional<int> hold = TypedHoldSeconds(*EditHoldSeconds);
    if (!hold) {
        ShowMessage(Tr("TFormAdvanced", HoldSecondsMessage));
        return std::nullopt;
    }
    TAdvancedSettings chosen = Controls();
    chosen.HoldSeconds = *hold;
    return chosen;
}

// The controls' values, a hold time being typed reading as the one loaded.
TAdvancedSettings TFormAdvanced::Previewed() const
{
    TAdvancedSettings shown = Controls();
    shown.HoldSeconds = TypedHoldSeconds(*EditHoldSeconds).value_or(loaded_.HoldSeconds);
    return shown;
}

// The combo boxes and check boxes; the hold time is the callers' to read.
TAdvancedSettings TFormAdvanced::Controls() const
{
    TAdvancedSettings values;
    values.Fit = static_cast<TFitMode>(ComboBoxFit->currentIndex());
    values.Order = static_cast<TShowOrder>(ComboBoxOrder->currentIndex());
    values.Caption = static_cast<TCaptionMode>(ComboBoxCaption->currentIndex());
    values.Recursive = CheckBoxRecursive->isChecked();
    values.AllFormats = CheckBoxAllFormats->isChecked();
    return values;
}

void TFormAdvanced::WritePreviewSettings(TIniFile& ini) const
{
    if (setUp_)
        WriteSetUpValues(ini, *setUp_);
    WriteAdvancedSettings(ini, Previewed());
}

void TFormAdvanced::ButtonOkClick(TObject*)
{
    const std::optional<TAdvancedSettings> chosen = Chosen();
    if (!chosen)
        return;
    TIniFile ini(SettingsFileName);
    WriteAdvancedSettings(ini, *chosen, &loaded_);
    Close();
}

void TFormAdvanced::ButtonCancelClick(TObject*) { Close(); }
