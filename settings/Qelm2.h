// Unit Qelm2: the setup dialog, which edits the five settings of the settings file and opens
// the "詳細設定" dialog for the others.
#pragma once

#include "AdvancedSetUp.h"
#include "FileCtrl.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "ui_Qelm2.h"

// The controls are the form description's (resources/Qelm2.ui), under the same names. While
// the dialog is open the settings live only in them.
class TFormSetUp : public TForm, public Ui::TFormSetUp {
    Q_OBJECT

public:
    explicit TFormSetUp(TComponent* owner);

    void FormCreate(TObject* sender);
    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
    void ButtonAdvancedClick(TObject* sender);
    void ScrollBarDivNumChange(TObject* sender);
    void EditDivNumChange(TObject* sender);
    void ScrollBarSpeedChange(TObject* sender);
    void EditSpeedChange(TObject* sender);
    void ScrollBarImageSizeChange(TObject* sender);
    void EditImageSizeChange(TObject* sender);

    // Made on first use.
    TFormAdvanced* FormAdvanced = nullptr;

private:
    void BindEvents();
};

extern TFormSetUp* FormSetUp;
