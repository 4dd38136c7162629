#include "menubar.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

MenuBar::MenuBar(QWidget *parent)
    : QMenuBar(parent)
    , m_file(addMenu(u"文件(&F)"_s))
    , m_port(addMenu(u"串口(&P)"_s))
    , m_receive(addMenu(u"接收(&R)"_s))
    , m_send(addMenu(u"发送(&S)"_s))
    , m_help(addMenu(u"帮助(&H)"_s))
{
    // A native (global) menu bar would take the bar out of the window and
    // change the client area's place.
    setNativeMenuBar(false);
    for (QMenu *menu : { m_file, m_port, m_receive, m_send, m_help })
        connect(menu, &QMenu::aboutToShow, this, &MenuBar::showButtons);
}

QAction *MenuBar::addButton(QMenu *menu, QAbstractButton *button, QChar mnemonic,
                            const QString &caption, const QKeySequence &key)
{
    QAction *action = menu->addAction(QString());
    action->setShortcut(key);
    action->setCheckable(button->isCheckable());
    // The button's own click runs its handler, as a click of the mouse would.
    connect(action, &QAction::triggered, button, [this, button] {
        button->click();
        showButtons();
    });
    // A key works while its menu is closed: the item follows the button.
    connect(button, &QAbstractButton::toggled, this, &MenuBar::showButtons);
    button->installEventFilter(this);
    m_buttons.append({ action, button, mnemonic, caption });
    showButtons();
    return action;
}

void MenuBar::showButtons()
{
    for (const ButtonItem &item : std::as_const(m_buttons)) {
        QString text = item.caption.isEmpty() ? item.button->text().trimmed() : item.caption;
        item.action->setText(u"%1(&%2)"_s.arg(text, item.mnemonic));
        item.action->setEnabled(item.button->isEnabled());
        item.action->setChecked(item.button->isChecked());
    }
}

bool MenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        showButtons();
    return QMenuBar::eventFilter(watched, event);
}
