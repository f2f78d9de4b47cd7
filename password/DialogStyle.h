// The look the password dialogs share with the setup dialog: caption "Qelm", a fixed
// dialog frame, the Japanese sans-serif face at 12 px, and 75 × 25 buttons on the right.
#pragma once

class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QScreen;
class QString;
class QWidget;

void ApplyDialogStyle(QDialog& dialog);
QPushButton* MakeDialogButton(QDialog& dialog, const QString& text, const char* objectName);
// Lays out the fields on the left and OK over キャンセル on the right; キャンセル rejects.
// Returns the OK button, the default one.
QPushButton* ArrangeWithButtons(QDialog& dialog, QGridLayout* fields);
// Shows dots only, with input methods off.
QLineEdit* MakePasswordField(QDialog& dialog, const char* objectName);
void CentreOnScreen(QWidget& window, QScreen* screen);
