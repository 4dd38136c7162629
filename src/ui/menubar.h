#pragma once

#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QString>

class QAbstractButton;
class QAction;
class QMenu;

// The menu bar above the client area: one menu for each area of the window.
// A presenter's action goes in with one addAction() on its menu, the same
// object as in the context menus, so a check mark never disagrees. A
// control that is a button gets an item that clicks it, and shows its
// caption, check mark and enabled state each time its menu opens.
class MenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MenuBar(QWidget *parent = nullptr);

    QMenu *fileMenu() const { return m_file; }
    QMenu *portMenu() const { return m_port; }
    QMenu *receiveMenu() const { return m_receive; }
    QMenu *sendMenu() const { return m_send; }
    QMenu *helpMenu() const { return m_help; }

    // An item that clicks button. caption: the item's text; empty takes the
    // button's own caption as it is when the menu opens. mnemonic: its
    // letter, shown as "(&X)" after the caption.
    QAction *addButton(QMenu *menu, QAbstractButton *button, QChar mnemonic,
                       const QString &caption = {}, const QKeySequence &key = {});

    // The button items as their buttons are now.
    void showButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ButtonItem
    {
        QAction *action;
        QAbstractButton *button;
        QChar mnemonic;
        QString caption;
    };

    QMenu *m_file;
    QMenu *m_port;
    QMenu *m_receive;
    QMenu *m_send;
    QMenu *m_help;
    QList<ButtonItem> m_buttons;
};
