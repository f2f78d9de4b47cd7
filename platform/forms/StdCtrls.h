// TButton, TEdit and TScrollBar: the standard controls of the form library on Qt widgets,
// usable as promoted widgets in Qt Designer forms. Their events run inside
// Application->Guard, so what a handler throws is shown and never crosses Qt.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "Classes.h"
#include "Forms.h"

// Space and Return (or Enter) press the focused button, as on Windows. No button is a
// default button, so Return elsewhere presses none.
class TButton : public QPushButton, public TObject {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TEdit : public QLineEdit, public TObject {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    AnsiString Text() const;
    // The text it already has changes nothing: no change event, and the cursor stays.
    void SetText(const AnsiString& text);

    // After every change of the text, typed or set.
    TNotifyEvent OnChange;
};

// Windows' keyboard: Right and Down increase by SmallChange, Left and Up decrease,
// Page Down and Page Up move by LargeChange, Home and End go to Min and Max.
class TScrollBar : public QScrollBar, public TObject {
    Q_OBJECT

public:
    explicit TScrollBar(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int SmallChange() const { return singleStep(); }
    int LargeChange() const { return pageStep(); }
    int Position() const { return value(); }
    void SetMin(int min) { setMinimum(min); }
    void SetMax(int max) { setMaximum(max); }
    void SetSmallChange(int step) { setSingleStep(step); }
    void SetLargeChange(int step) { setPageStep(step); }
    // Clamps into [Min, Max]; OnChange runs only when the clamped position differs.
    void SetPosition(int position);

    // After every change of the position, by the user or by code.
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
