#pragma once

#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>

class QMenu;
class QMouseEvent;

// A left-button release inside the widget: a click of a panel or a label.
bool isClick(const QWidget *widget, const QMouseEvent *event);

// Qt's own context menu of a text box at pos, then a separator and our
// actions (none: no separator).
std::unique_ptr<QMenu> standardMenuWith(QPlainTextEdit *box, const QPoint &pos,
                                        const QList<QAction *> &ours);

// A bevelled panel that may paint its own colour and a centred caption, and
// reports clicks (FrontShow is a panel used as a button).
class Panel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool lowered READ lowered WRITE setLowered)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    explicit Panel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QColor color() const;
    void setColor(const QColor &color);
    bool lowered() const { return m_lowered; }
    void setLowered(bool lowered);
    QColor textColor() const;
    void setTextColor(const QColor &color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    bool m_lowered = false;
};

// A label that reports clicks and may paint a background of its own.
class ClickLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor background READ background WRITE setBackground)

public:
    explicit ClickLabel(QWidget *parent = nullptr);

    QColor background() const;
    void setBackground(const QColor &color);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The port lamp: a filled circle centred across the width of its box.
class Lamp : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor fill READ fill WRITE setFill)
    Q_PROPERTY(QColor outline READ outline WRITE setOutline)

public:
    explicit Lamp(QWidget *parent = nullptr);

    QColor fill() const { return m_fill; }
    void setFill(const QColor &color);
    QColor outline() const { return m_outline; }
    void setOutline(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill = Qt::red;
    QColor m_outline = QColor(128, 0, 0);
};

// A push button that fires on Enter as well as on Space while it has the
// focus. (Qt fires only a dialog's buttons on Enter.)
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The send area: a text box whose context menu has our items below Qt's own
// (after a separator). The actions are not owned; their text, check mark and
// enabled state are read when the menu opens.
class SendBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    void setMenuActions(const QList<QAction *> &actions) { m_menuActions = actions; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QList<QAction *> m_menuActions;
};

// Shift+F10 opens the focused widget's context menu, as the Menu key does:
// Qt under X11 leaves that key to the window system, which does nothing
// with it. Install on the application once.
class ShiftF10Menus : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// An editable combo box that completes typed text from its items, and raises
// changed() when the user picks an item, when typing a character selects
// another item, and on every other edit (paste, cut, Backspace…), which leaves
// no item selected. The mouse wheel changes nothing: the line settings change
// only by a choice.
class CompletingComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CompletingComboBox(QWidget *parent = nullptr);

    // Picks item index as a choice from the drop-down list does.
    void pick(int index);

    // The first item that text begins, letter case aside; -1 when none.
    static int completionFor(const QStringList &items, const QString &text);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void onActivated(int index);
    void onTextEdited(const QString &text);
    void noteKey(const QKeyEvent *event);
    QStringList items() const;

    // The edit under way comes from typing a character (not a paste, a cut,
    // Backspace or Delete).
    bool m_typing = false;
    // Set while Qt finishes an edit (focus lost, Enter): that is no choice.
    bool m_finishingEdit = false;
};
