#pragma once

#include "serial/portsession.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

namespace Ui {
class TForm1;
}

class QAction;
class QHelpEvent;
class QWidget;

// The port column: the settings boxes (U_Port, U_Bond, U_Check, U_Data,
// U_Stop), U_OPEN and the lamp U_Status. Hands the user's choices to the
// PortSession and shows what it announces; owns the menu of the line's
// signals (on the lamp and U_OPEN), the polling of the modem inputs while
// that menu or the lamp's tooltip is up, and the column's tooltips.
class PortPresenter : public QObject
{
    Q_OBJECT

public:
    // demo: COM1 is the --demo line, which the tooltips say.
    PortPresenter(Ui::TForm1 &ui, PortSession &session, bool demo, QObject *parent = nullptr);

    // One action a command, for any menu that shows them.
    QAction *dtrAction() const { return m_dtrAction; }
    QAction *rtsAction() const { return m_rtsAction; }
    QAction *breakAction() const { return m_breakAction; }
    // CTS, DSR, DCD, RI with their levels: shown, never chosen.
    const QList<QAction *> &modemActions() const { return m_modemActions; }
    // The line's menu in its order: DTR, RTS, the break, a separator, the inputs.
    QList<QAction *> actions() const;
    // The chosen port's device, what the system knows of it, and its state.
    QAction *detailsAction() const { return m_detailsAction; }

    // The port and settings start-up opens, in the session and the boxes.
    void preset(quint8 comPort, const LineSettings &line);

    void U_PortChange();
    void U_BondChange();
    void U_CheckChange();
    void U_DataChange();
    void U_StopChange();
    void U_OPENClick();
    void DTRClick();
    void RTSClick();
    void BreakClick();
    void DetailsClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireEvents();
    void showPortState(PortState state);
    QString portToolTip() const;
    QString withNote(const QString &text) const;
    // DTR, RTS, the break and the modem inputs on the menu items, read now.
    void showLineSignals();
    // The inputs as the lamp's tooltip shows them; empty while closed.
    QString lineSignalsText(const std::optional<ModemLines> &inputs) const;
    // The inputs are watched while the menu is open.
    void showLineMenu(QWidget *widget, const QPoint &globalPos);
    // One line when a lost pseudo-terminal's name is back for another line.
    QString lostLineNotice() const;
    QString deviceDetails() const;
    // Each item of U_Port with its device, as tooltips.
    void showPortDevices();
    // Worked out when asked for: asking the system for its devices is slow.
    bool showToolTip(QWidget *widget, const QHelpEvent *event);

    Ui::TForm1 &m_ui;
    PortSession &m_session;
    const bool m_demo;
    QAction *m_dtrAction = nullptr;
    QAction *m_rtsAction = nullptr;
    QAction *m_breakAction = nullptr;
    QAction *m_detailsAction = nullptr;
    QAction *m_inputsSeparator = nullptr;
    QList<QAction *> m_modemActions;
    QString m_lampTip; // as last shown, kept up to date while it is up
    QPoint m_lampTipAt;
};
