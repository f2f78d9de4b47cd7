// Unit Qelm2: the setup dialog.
#pragma once

#include "Forms.h"

class TFormSetUp : public TForm {
    Q_OBJECT

public:
    explicit TFormSetUp(TComponent* owner);
};

extern TFormSetUp* FormSetUp;
