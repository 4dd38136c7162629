#pragma once

#include "quicksend/quicksendentry.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QuickSendModel;

// The window "快捷发送": the entries as a table, an editor for the current
// one and the buttons. It only shows and asks; the QuickSendPresenter sends.
class QuickSendWindow : public QWidget
{
    Q_OBJECT

public:
    explicit QuickSendWindow(QuickSendModel &model, QWidget *parent = nullptr);

    // The current row, or -1.
    int currentRow() const;
    void setCurrentRow(int row);
    // The entry as the editor holds it now.
    QuickSendEntry editedEntry() const;
    // A line under the table: the sequence's step, or why a send did not go.
    void showStatus(const QString &text);
    QString status() const;
    void showRepeating(bool on);
    // A sequence or a repeat runs: the stop button can stop it.
    void showRunning(bool running);

    QTableView *table() const { return m_table; }
    QLineEdit *contentEdit() const { return m_content; }
    QComboBox *checksumChooser() const { return m_checksum; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *stopButton() const { return m_stop; }

signals:
    void sendClicked(int row);
    void repeatClicked(int row);
    void stopClicked();
    void addClicked();
    void removeClicked(int row);
    // The editor changed the current entry.
    void edited(int row, const QuickSendEntry &entry);
    void importClicked();
    void exportClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildEditor();
    QWidget *buildButtons();
    void showEntry(int row);
    // Each checksum kind with what it would append to the content typed.
    void showChecksums();
    void editorChanged();

    QuickSendModel &m_model;
    QTableView *m_table = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_content = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_ending = nullptr;
    QComboBox *m_checksum = nullptr;
    QComboBox *m_order = nullptr;
    QComboBox *m_key = nullptr;
    QSpinBox *m_repeat = nullptr;
    QPlainTextEdit *m_steps = nullptr;
    QLabel *m_stepError = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_repeatButton = nullptr;
    QPushButton *m_stop = nullptr;
    bool m_showing = false; // the editor is being filled, not edited
};
