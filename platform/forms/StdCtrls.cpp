#include "StdCtrls.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <climits>

namespace {

void FireEvent(const TNotifyEvent& event, TObject* sender)
{
    if (event)
        Application->Guard([&] { event(sender); });
}

}  // namespace

// ---- TButton ----------------------------------------------------------------------------

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] { FireEvent(OnClick, this); });
}

// QPushButton takes Return only as a dialog's default button, and TForm is no QDialog.
void TButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        click();
}

// ---- TEdit ------------------------------------------------------------------------------

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { FireEvent(OnChange, this); });
}

AnsiString TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(const AnsiString& text)
{
    // QLineEdit would move the cursor to the end and drop the undo history even then.
    QString newText = QString::fromStdString(text);
    if (newText != this->text())
        setText(newText);
}

// ---- TScrollBar -------------------------------------------------------------------------

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(parent)
{
    // Windows scroll bars take the focus by Tab and by click; Qt's take none.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, [this] { FireEvent(OnChange, this); });
}

void TScrollBar::SetPosition(int position)
{
    // QAbstractSlider also clamps and stays silent when nothing changes; said here once more
    // because the setup dialog's synchronisation depends on it.
    position = std::clamp(position, Min(), std::max(Min(), Max()));
    if (position != Position())
        setValue(position);
}

void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    // Widened so that a step beyond the bounds of int cannot wrap.
    long long position = Position();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        position -= SmallChange();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        position += SmallChange();
        break;
    case Qt::Key_PageUp:
        position -= LargeChange();
        break;
    case Qt::Key_PageDown:
        position += LargeChange();
        break;
    case Qt::Key_Home:
        position = Min();
        break;
    case Qt::Key_End:
        position = Max();
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
    SetPosition(static_cast<int>(std::clamp<long long>(position, INT_MIN, INT_MAX)));
}

// Qt's styles draw no focus on a scroll bar; without one the keyboard user is lost.
void TScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
