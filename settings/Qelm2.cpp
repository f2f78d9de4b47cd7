#include "Qelm2.h"

TFormSetUp* FormSetUp = nullptr;

TFormSetUp::TFormSetUp(TComponent* owner) : TForm(owner) { setWindowTitle("Qelm SetUp"); }
