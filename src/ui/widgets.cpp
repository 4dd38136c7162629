#include "widgets.h"

#include "frameclock.h"
#include "style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <memory>

bool isClick(const QWidget *widget, const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton
        && widget->rect().contains(event->position().toPoint());
}

std::unique_ptr<QMenu> standardMenuWith(QPlainTextEdit *box, const QPoint &pos,
                                        const QList<QAction *> &ours)
{
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu(pos));
    if (!ours.isEmpty()) {
        menu->addSeparator();
        menu->addActions(ours);
    }
    return menu;
}

Panel::Panel(QWidget *parent)
    : QFrame(parent)
{
    // A one-pixel bevel drawn by hand: docked children sit right inside it.
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(1, 1, 1, 1);
    // Captions need no shaping, and the counters' are laid out every frame;
    // family and size still come from the window.
    QFont captionFont;
    captionFont.setStyleStrategy(QFont::PreferNoShaping);
    setFont(captionFont);
}

void Panel::setCaption(const QString &caption)
{
    m_caption = caption;
    // The traffic counters change at line rate; a person reads at most one
    // change a frame, so repaint in the receive area's frames.
    FrameClock::shared().request(this, [this] { update(contentsRect()); });
}

QColor Panel::color() const
{
    return palette().color(QPalette::Window);
}

void Panel::setColor(const QColor &color)
{
    Style::setBackground(this, color);
}

void Panel::setLowered(bool lowered)
{
    m_lowered = lowered;
    update();
}

QColor Panel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void Panel::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void Panel::paintEvent(QPaintEvent *event)
{
    // No QFrame::paintEvent: the frame is NoFrame, and the bevel is drawn
    // here, unless only the caption changed.
    QPainter painter(this);
    if (!contentsRect().contains(event->rect()))
        qDrawShadePanel(&painter, rect(), palette(), m_lowered, 1);
    if (m_caption.isEmpty())
        return;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}

void Panel::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(this, event))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

ClickLabel::ClickLabel(QWidget *parent)
    : QLabel(parent)
{ }

QColor ClickLabel::background() const
{
    return palette().color(QPalette::Window);
}

void ClickLabel::setBackground(const QColor &color)
{
    Style::setBackground(this, color);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(this, event))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
{ }

void PushButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

Lamp::Lamp(QWidget *parent)
    : QWidget(parent)
{ }

void Lamp::setFill(const QColor &color)
{
    m_fill = color;
    update();
}

void Lamp::setOutline(const QColor &color)
{
    m_outline = color;
    update();
}

void Lamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_outline);
    painter.setBrush(m_fill);
    const int d = qMin(width(), height()) - 1;
    painter.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}

CompletingComboBox::CompletingComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // The wheel does not even take the focus.
    setFocusPolicy(Qt::StrongFocus);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::activated, this, &CompletingComboBox::onActivated);
    connect(lineEdit(), &QLineEdit::textEdited, this, &CompletingComboBox::onTextEdited);
    lineEdit()->installEventFilter(this);
}

void CompletingComboBox::noteKey(const QKeyEvent *event)
{
    // A key that types a printable character; Ctrl+V, Shift+Insert and the
    // like type none.
    const QString text = event->text();
    m_typing = text.size() == 1 && text.front().isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool CompletingComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::KeyPress)
            noteKey(static_cast<QKeyEvent *>(event));
        // A paste from the context menu, the middle button or a drop follows
        // a mouse press, never a key.
        else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Drop)
            m_typing = false;
    }
    return QComboBox::eventFilter(watched, event);
}

void CompletingComboBox::keyPressEvent(QKeyEvent *event)
{
    // The combo box hands keys to its line edit directly, past event filters.
    noteKey(event);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const int before = currentIndex();
    m_finishingEdit = enter;
    QComboBox::keyPressEvent(event);
    m_finishingEdit = false;
    if (enter && currentIndex() != before) {
        const QString text = currentText();
        const QSignalBlocker blocker(this);
        setCurrentIndex(before);
        setEditText(text);
    }
}

void CompletingComboBox::focusOutEvent(QFocusEvent *event)
{
    // Qt matches the text against the items when focus leaves; the selection
    // must change only by picking or typing.
    const int before = currentIndex();
    const QString text = currentText();
    m_finishingEdit = true;
    QComboBox::focusOutEvent(event);
    m_finishingEdit = false;
    if (currentIndex() != before) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(before);
        setEditText(text);
    }
}

void CompletingComboBox::wheelEvent(QWheelEvent *event)
{
    // Ignored, the wheel goes on to the parent, as over any other control.
    event->ignore();
}

void CompletingComboBox::onActivated(int index)
{
    if (!m_finishingEdit)
        pick(index);
}

void CompletingComboBox::pick(int index)
{
    setCurrentIndex(index);
    emit changed();
}

int CompletingComboBox::completionFor(const QStringList &items, const QString &text)
{
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QStringList CompletingComboBox::items() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list << itemText(i);
    return list;
}

void CompletingComboBox::onTextEdited(const QString &text)
{
    QLineEdit *edit = lineEdit();
    const int cursor = edit->cursorPosition();
    // Only a character typed at the end of the kept text completes; pastes,
    // cuts, Backspace, Delete and edits inside the text leave no item selected.
    const bool typedAtEnd = m_typing && cursor == text.size() && cursor > 0;
    m_typing = false;
    const int match = typedAtEnd ? completionFor(items(), text) : -1;
    const int before = currentIndex();

    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(match);
        if (match >= 0) {
            edit->setText(itemText(match));
            edit->setSelection(itemText(match).size(), cursor - itemText(match).size());
        } else {
            edit->setText(text);
            edit->setCursorPosition(cursor);
        }
    }
    if (match < 0 || match != before)
        emit changed();
}

void SendBox::contextMenuEvent(QContextMenuEvent *event)
{
    standardMenuWith(this, event->pos(), m_menuActions)->exec(event->globalPos());
}

bool ShiftF10Menus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    QWidget *target = QApplication::focusWidget();
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || !target
        || watched != target)
        return QObject::eventFilter(watched, event);
    // Where the caret is, as for the Menu key; the middle of a widget without one.
    const QRect caret = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint pos = caret.isValid() ? caret.center() : target->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos),
                           key->modifiers());
    QCoreApplication::sendEvent(target, &menu);
    return true;
}
