#pragma once

#include <QApplication>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Opens the widget's context menu with Shift+F10 and hands each popup (the
// menu, then the submenu its key opens) the next key, as a user at the
// keyboard does.
[[nodiscard]] inline bool menuKeys(QWidget *widget, QList<Qt::Key> keys)
{
    widget->activateWindow();
    widget->setFocus();
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }))
        return false;
    QWidget *served = nullptr;
    std::function<void()> next = [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (keys.isEmpty() || !popup)
            return;
        if (popup == served) { // a submenu opens a moment after its key
            QTimer::singleShot(10, next);
            return;
        }
        served = popup;
        const Qt::Key key = keys.takeFirst();
        if (!keys.isEmpty())
            QTimer::singleShot(10, next);
        QTest::keyClick(popup, key);
    };
    QTimer::singleShot(0, next);
    QTest::keyClick(widget, Qt::Key_F10, Qt::ShiftModifier);
    return keys.isEmpty();
}
