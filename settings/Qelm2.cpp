#include "Qelm2.h"

#include <cstdint>
#include <optional>

#include "IniFiles.h"
#include "SettingsFile.h"
#include "SysUtils.h"
#include "Translation.h"

TFormSetUp* FormSetUp = nullptr;

// The icon is compiled into this static library; nothing else would pull it into the program.
static void InitResources() { Q_INIT_RESOURCE(qelm); }

namespace {

// What the dialog accepts for a number, and what it says otherwise.
struct NumberRange {
    int low;
    int high;
    const char* message;
};

constexpr NumberRange DivNumRange{1, 100, QT_TRANSLATE_NOOP("TFormSetUp", "画像分割数は、1～100までです。")};
constexpr NumberRange SpeedRange{1, 20, QT_TRANSLATE_NOOP("TFormSetUp", "速さは、1～20までです。")};
constexpr NumberRange ImageSizeRange{32, 640, QT_TRANSLATE_NOOP("TFormSetUp", "縮小サイズは、32～640までです。")};

// The number passes through the scroll bar, which brings it into range; the edit is set
// even when the bar did not move and so did not write it.
void LoadNumber(const TIniFile& ini, const char* key, int fallback, TScrollBar* bar, TEdit* edit)
{
    int value = ini.ReadInteger(SettingsSection, key, fallback);
    bar->SetPosition(static_cast<std::int16_t>(value));
    edit->SetText(IntToStr(bar->Position()));
}

// Text that is not a number (yet) leaves the thumb where it is; OK refuses the text.
void FollowEdit(TEdit* edit, TScrollBar* bar)
{
    int number = 0;
    if (TryStrToInt(edit->Text(), number))
        bar->SetPosition(number);
}

// The edit's number when it lies in the range; otherwise the range's message is shown.
std::optional<int> CheckedNumber(TEdit* edit, const NumberRange& range)
{
    int number = 0;
    if (TryStrToInt(edit->Text(), number) && number >= range.low && number <= range.high)
        return number;
    ShowMessage(Tr("TFormSetUp", range.message));
    return std::nullopt;
}

}  // namespace

TFormSetUp::TFormSetUp(TComponent* owner) : TForm(owner)
{
    InitResources();
    setupUi(this);
    SetBorderStyle(bsDialog);
    SetPosition(poDesktopCenter);
    setFont(FormFont("ＭＳ Ｐゴシック", 12));
    Label1->adjustSize();
    Label2->adjustSize();
    DriveComboBox->SetDirList(DirectoryListBox);
    ButtonOk->setFocus();
    // Last, so that building the form fires none of the handlers.
    BindEvents();
}

void TFormSetUp::BindEvents()
{
    auto bind = [this](void (TFormSetUp::*handler)(TObject*)) {
        return [this, handler](TObject* sender) { (this->*handler)(sender); };
    };
    OnCreate = bind(&TFormSetUp::FormCreate);
    ButtonOk->OnClick = bind(&TFormSetUp::ButtonOkClick);
    ButtonCancel->OnClick = bind(&TFormSetUp::ButtonCancelClick);
    ButtonAdvanced->OnClick = bind(&TFormSetUp::ButtonAdvancedClick);
    ScrollBarDivNum->OnChange = bind(&TFormSetUp::ScrollBarDivNumChange);
    EditDivNum->OnChange = bind(&TFormSetUp::EditDivNumChange);
    ScrollBarSpeed->OnChange = bind(&TFormSetUp::ScrollBarSpeedChange);
    EditSpeed->OnChange = bind(&TFormSetUp::EditSpeedChange);
    ScrollBarImageSize->OnChange = bind(&TFormSetUp::ScrollBarImageSizeChange);
    EditImageSize->OnChange = bind(&TFormSetUp::EditImageSizeChange);
}

void TFormSetUp::FormCreate(TObject*)
{
    TIniFile ini(SettingsFileName);
    // A folder that is gone is reported, and the other settings still load: OK must not
    // replace them with the form's design-time values.
    Application->Guard(
        [&] { DirectoryListBox->SetDirectory(ini.ReadString(SettingsSection, KeyBitmapDir, DefaultBitmapDir)); });
    LoadNumber(ini, KeyPanelDiv, DefaultPanelDiv, ScrollBarDivNum, EditDivNum);
    LoadNumber(ini, KeySpeed, DefaultSpeed, ScrollBarSpeed, EditSpeed);
    LoadNumber(ini, KeyImageSize, DefaultImageSize, ScrollBarImageSize, EditImageSize);
    CheckBoxResize->setChecked(ini.ReadInteger(SettingsSection, KeyResize, DefaultResize) != 0);
}

// The numbers written are the edits', checked in order; the first that fails stops it all.
void TFormSetUp::ButtonOkClick(TObject*)
{
    std::optional<int> divNum = CheckedNumber(EditDivNum, DivNumRange);
    if (!divNum)
        return;
    std::optional<int> speed = CheckedNumber(EditSpeed, SpeedRange);
    if (!speed)
        return;
    std::optional<int> imageSize = CheckedNumber(EditImageSize, ImageSizeRange);
    if (!imageSize)
        return;

    TIniFile ini(SettingsFileName);
    WriteSetUpValues(ini,
                     {DirectoryListBox->Directory(), *divNum, *speed, *imageSize, CheckBoxResize->isChecked() ? 1 : 0});
    Close();
}

void TFormSetUp::ButtonCancelClick(TObject*) { Close(); }

void TFormSetUp::ButtonAdvancedClick(TObject*)
{
    if (!FormAdvanced)
        FormAdvanced = new TFormAdvanced(this);
    FormAdvanced->Open(TSetUpValues{DirectoryListBox->Directory(), ScrollBarDivNum->Position(),
                                    ScrollBarSpeed->Position(), ScrollBarImageSize->Position(),
                                    CheckBoxResize->isChecked() ? 1 : 0});
}

void TFormSetUp::ScrollBarDivNumChange(TObject*) { EditDivNum->SetText(IntToStr(ScrollBarDivNum->Position())); }

void TFormSetUp::EditDivNumChange(TObject*) { FollowEdit(EditDivNum, ScrollBarDivNum); }

void TFormSetUp::ScrollBarSpeedChange(TObject*) { EditSpeed->SetText(IntToStr(ScrollBarSpeed->Position())); }

void TFormSetUp::EditSpeedChange(TObject*) { FollowEdit(EditSpeed, ScrollBarSpeed); }

void TFormSetUp::ScrollBarImageSizeChange(TObject*)
{
    EditImageSize->SetText(IntToStr(ScrollBarImageSize->Position()));
}

void TFormSetUp::EditImageSizeChange(TObject*) { FollowEdit(EditImageSize, ScrollBarImageSize); }
