/*
 * Supplies the frame, font, buttons, password field and placement that the password dialogs share.
 * Widgets made here get the dialog as parent, so Qt deletes them with it and callers must not.
 * ArrangeWithButtons connects the cancel button itself but leaves OK unconnected for the caller.
 */
#include "DialogStyle.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "Translation.h"

void ApplyDialogStyle(QDialog& dialog)
{
    dialog.setWindowTitle(QStringLiteral("Qelm"));
    // This replaces the whole set of flags, so a dialog that wants another one must add it
    // afterwards.
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font = dialog.font();
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setPixelSize(12);
    dialog.setFont(font);
}

QPushButton* MakeDialogButton(QDialog& dialog, const QString& text, const char* objectName)
{
    auto* button = new QPushButton(text, &dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(75, 25);
    // Otherwise a focused button would become the default, and Enter on the cancel button would no
    // longer mean OK.
    button->setAutoDefault(false);
    return button;
}

QPushButton* ArrangeWithButtons(QDialog& dialog, QGridLayout* fields)
{
    QPushButton* ok = MakeDialogButton(dialog, QStringLiteral("OK"), "ok");
    QPushButton* cancel = MakeDialogButton(dialog, QString::fromStdString(Tr("DialogStyle", "キャンセル")), "cancel");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(&dialog);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint: it grows with a longer message, and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return ok;
}

QLineEdit* MakePasswordField(QDialog& dialog, const char* objectName)
{
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(180);
    return field;
}

void CentreOnScreen(QWidget& window, QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.adjustSize();
    QRect frame = window.frameGeometry();
    // On a 1920 × 1080 screen at the origin, a 300 × 150 frame gets its top left corner at (810,
    // 465).
    frame.moveCenter(screen->geometry().center());
    window.move(frame.topLeft());
}
