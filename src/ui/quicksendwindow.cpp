/*
 * Shows the quick-send list as a table above a form for the selected entry, and turns clicks and
 * keys into signals without sending or saving anything itself. Selecting a row fills the form
 * through showEntry; a finished edit passes through editorChanged, which checks the steps and
 * emits the whole entry as edited. The model is only read here, so an edit lasts only if the
 * receiver of that signal stores it. m_showing keeps the filling of the form from being taken for
 * an edit.
 */
#include "quicksendwindow.h"

#include "quicksend/quicksendmodel.h"
#include "widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

QuickSendWindow::QuickSendWindow(QuickSendModel &model, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
{
    setWindowTitle(u"快捷发送"_s);
    m_table = new QTableView(this);
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; edits go through the form, which checks the steps first.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Lets eventFilter turn Enter into a send before the table sees the key.
    m_table->installEventFilter(this);
    m_status = new QLabel(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(buildButtons());
    layout->addWidget(m_status);
    layout->addWidget(buildEditor());
    resize(640, 520);

    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showEntry(current.row()); });
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { emit sendClicked(index.row()); });
    // A reset clears the selection without emitting currentRowChanged, so the form has to be
    // refreshed separately.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { showEntry(currentRow()); });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this] { showEntry(currentRow()); });
    // No row yet: the form starts with default values and disabled.
    showEntry(-1);
}

QWidget *QuickSendWindow::buildButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString &text) {
        // Enter presses it as Space does, as every button of the program.
        auto *b = new PushButton(box);
        b->setText(text);
        row->addWidget(b);
        return b;
    };
    // The letters after & are Alt keys and must differ across these buttons and the form's labels,
    // or a shared key would no longer press its button directly.
    m_send = button(u"发送(&S)"_s);
    m_repeatButton = button(u"重复发送(&R)"_s);
    // Checkable, so a click flips it before clicked is emitted; the receiver sets the true state
    // through showRepeating.
    m_repeatButton->setCheckable(true);
    m_stop = button(u"停止(&T)"_s);
    m_stop->setEnabled(false);
    QPushButton *add = button(u"添加(&A)"_s);
    QPushButton *remove = button(u"删除(&D)"_s);
    QPushButton *import = button(u"导入(&I)…"_s);
    QPushButton *exportButton = button(u"导出(&E)…"_s);
    // Signals with a row carry -1 when nothing is selected, so whoever handles them has to check.
    connect(m_send, &QPushButton::clicked, this, [this] { emit sendClicked(currentRow()); });
    connect(m_repeatButton, &QPushButton::clicked, this,
            [this] { emit repeatClicked(currentRow()); });
    connect(m_stop, &QPushButton::clicked, this, &QuickSendWindow::stopClicked);
    connect(add, &QPushButton::clicked, this, &QuickSendWindow::addClicked);
    connect(remove, &QPushButton::clicked, this, [this] { emit removeClicked(currentRow()); });
    connect(import, &QPushButton::clicked, this, &QuickSendWindow::importClicked);
    connect(exportButton, &QPushButton::clicked, this, &QuickSendWindow::exportClicked);
    return box;
}

QWidget *QuickSendWindow::buildEditor()
{
    auto *box = new QWidget(this);
    auto *form = new QFormLayout(box);
    m_name = new QLineEdit(box);
    m_content = new QLineEdit(box);
    m_format = new QComboBox(box);
    // Each choice keeps its enum value as item data, and showEntry and editedEntry go by that, not
    // by position. A value left out here would not be found and would leave the box blank.
    for (SendFormat f : { SendFormat::Text, SendFormat::Hex, SendFormat::Decimal })
        m_format->addItem(Payloads::formatTitle(f), int(f));
    m_ending = new QComboBox(box);
    for (EntryEnding e : { EntryEnding::CrLf, EntryEnding::Cr, EntryEnding::Lf, EntryEnding::None })
        m_ending->addItem(Payloads::endingTitle(e), int(e));
    m_checksum = new QComboBox(box);
    for (ChecksumKind kind : Checksum::kinds())
        m_checksum->addItem(Checksum::title(kind), int(kind));
    m_order = new QComboBox(box);
    m_order->addItem(u"低字节在前"_s, int(ByteOrder::LowFirst));
    m_order->addItem(u"高字节在前"_s, int(ByteOrder::HighFirst));
    m_key = new QComboBox(box);
    // Empty data stands for no key, and this first item is also showEntry's fallback.
    m_key->addItem(u"无"_s, QString());
    for (const QString &key : EntryKeys::all())
        m_key->addItem(key, key);
    m_repeat = new QSpinBox(box);
    // From 0, which means no repeat, up to 24 hours: 24 × 3600 × 1000 = 86400000 ms.
    m_repeat->setRange(0, 86400000);
    m_repeat->setSuffix(u" ms"_s);
    m_steps = new QPlainTextEdit(box);
    m_steps->setPlaceholderText(
        u"每行一步:send text \"…\" cr / wait 100 / expect text \"=> \" 5000 stop / repeat 3"_s);
    m_steps->setMaximumHeight(90);
    m_stepError = new QLabel(box);
    form->addRow(u"名称(&N)"_s, m_name);
    form->addRow(u"内容(&C)"_s, m_content);
    form->addRow(u"格式(&F)"_s, m_format);
    form->addRow(u"结尾(&L)"_s, m_ending);
    form->addRow(u"校验(&K)"_s, m_checksum);
    form->addRow(u"字节序(&O)"_s, m_order);
    form->addRow(u"按键(&Y)"_s, m_key);
    form->addRow(u"周期(&P)"_s, m_repeat);
    form->addRow(u"步骤(&Q)"_s, m_steps);
    form->addRow(QString(), m_stepError);

    // textEdited follows typing but not setText, so the checksums are live while the entry itself
    // changes only at editingFinished.
    connect(m_content, &QLineEdit::textEdited, this, &QuickSendWindow::showChecksums);
    connect(m_name, &QLineEdit::editingFinished, this, &QuickSendWindow::editorChanged);
    connect(m_content, &QLineEdit::editingFinished, this, &QuickSendWindow::editorChanged);
    // activated comes from the user's choice alone, not from setCurrentIndex, so filling the form
    // does not trigger it.
    for (QComboBox *combo : { m_format, m_ending, m_checksum, m_order, m_key })
        connect(combo, &QComboBox::activated, this, &QuickSendWindow::editorChanged);
    connect(m_format, &QComboBox::activated, this, &QuickSendWindow::showChecksums);
    connect(m_repeat, &QSpinBox::editingFinished, this, &QuickSendWindow::editorChanged);
    // textChanged also fires for setPlainText, which is why editorChanged tests m_showing. Steps
    // are thus checked at every keystroke, not when the field is left.
    connect(m_steps, &QPlainTextEdit::textChanged, this, &QuickSendWindow::editorChanged);
    return box;
}

int QuickSendWindow::currentRow() const
{
    const QModelIndex current = m_table->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void QuickSendWindow::setCurrentRow(int row)
{
    // Moving to another row raises currentRowChanged, which fills the form.
    m_table->setCurrentIndex(m_model.index(row, 0));
}

// Fills the form from the row, or with a default entry and disabled fields when the row is out of
// range. m_showing stays set until the last field is written; otherwise the steps' textChanged
// would pass the filling off as an edit.
void QuickSendWindow::showEntry(int row)
{
    m_showing = true;
    const bool has = row >= 0 && row < m_model.rowCount();
    const QuickSendEntry e = has ? m_model.entry(row) : QuickSendEntry {};
    m_name->setText(e.name);
    m_content->setText(e.content);
    m_format->setCurrentIndex(m_format->findData(int(e.format)));
    m_ending->setCurrentIndex(m_ending->findData(int(e.ending)));
    m_checksum->setCurrentIndex(m_checksum->findData(int(e.checksum)));
    m_order->setCurrentIndex(m_order->findData(int(e.byteOrder())));
    // A key missing from the list gives -1, which max turns into 0, the item 无.
    m_key->setCurrentIndex(std::max(0, m_key->findData(e.key)));
    m_repeat->setValue(e.repeatMs);
    QStringList lines;
    for (const SequenceStep &step : e.steps)
        lines << SequenceSteps::text(step);
    m_steps->setPlainText(lines.join(u'\n'));
    m_stepError->clear();
    for (QWidget *w : std::initializer_list<QWidget *> {
             m_name, m_content, m_format, m_ending, m_checksum, m_order, m_key, m_repeat, m_steps })
        w->setEnabled(has);
    showChecksums();
    m_showing = false;
}

// Rewrites the titles in the checksum box so that each kind except None shows its result for the
// content now in the form, stored or not. The line ending is left out of the calculation. Content
// that cannot be converted leaves the bare titles.
void QuickSendWindow::showChecksums()
{
    const SendFormat format = SendFormat(m_format->currentData().toInt());
    const Payload made = Payloads::make(format, m_content->text(), EntryEnding::None);
    const ByteOrder order = ByteOrder(m_order->currentData().toInt());
    for (int i = 0; i < m_checksum->count(); ++i) {
        const ChecksumKind kind = ChecksumKind(m_checksum->itemData(i).toInt());
        QString text = Checksum::title(kind);
        // Result bytes 0x0A 0x1F, for instance, appear after the arrow as 0A 1F.
        if (kind != ChecksumKind::None && made.ok())
            text += u"  → "_s
                + QString::fromLatin1(
                        Checksum::bytes(kind, made.content, order).toHex(' ').toUpper());
        m_checksum->setItemText(i, text);
    }
}

// Begins from the stored entry, so that anything the form has no field for is carried over.
QuickSendEntry QuickSendWindow::editedEntry() const
{
    const int row = currentRow();
    QuickSendEntry e = row >= 0 ? m_model.entry(row) : QuickSendEntry {};
    e.name = m_name->text();
    e.content = m_content->text();
    e.format = SendFormat(m_format->currentData().toInt());
    e.ending = EntryEnding(m_ending->currentData().toInt());
    const ChecksumKind kind = ChecksumKind(m_checksum->currentData().toInt());
    const ByteOrder order = ByteOrder(m_order->currentData().toInt());
    // The usual order stays unset, so that a new kind brings its own.
    if (kind != e.checksum || order == Checksum::usualOrder(kind))
        e.order.reset();
    else
        e.order = order;
    // Set only after the test above, which needs the old kind.
    e.checksum = kind;
    e.key = m_key->currentData().toString();
    e.repeatMs = m_repeat->value();
    e.steps.clear();
    // Lines that do not parse are left out; editorChanged calls this only when there are none.
    for (const QString &line : m_steps->toPlainText().split(u'\n', Qt::SkipEmptyParts)) {
        QString error;
        if (const auto step = SequenceSteps::parse(line.trimmed(), &error))
            e.steps << *step;
    }
    return e;
}

// With a bad step nothing is emitted, not even a changed name, so the stored entry stays as it was
// while the errors show below the steps.
void QuickSendWindow::editorChanged()
{
    const int row = currentRow();
    if (m_showing || row < 0)
        return;
    QStringList errors;
    // Empty lines are dropped before counting: with the second line empty, a bad third line is
    // reported as step 2.
    const QStringList lines = m_steps->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        QString error;
        if (!SequenceSteps::parse(lines[i].trimmed(), &error))
            errors << u"第 %1 步:%2"_s.arg(i + 1).arg(error);
    }
    m_stepError->setText(errors.join(u'\n'));
    if (errors.isEmpty())
        emit edited(row, editedEntry());
    // A directly connected receiver has stored or refused the edit by now, so the model gives the
    // order in force. After a change of kind this moves the box to that kind's usual order, and
    // the checksums are redone with it.
    m_order->setCurrentIndex(m_order->findData(int(m_model.entry(row).byteOrder())));
    showChecksums();
}

void QuickSendWindow::showStatus(const QString &text)
{
    m_status->setText(text);
}

QString QuickSendWindow::status() const
{
    return m_status->text();
}

void QuickSendWindow::showRepeating(bool on)
{
    // setChecked does not emit clicked, so this does not come back as repeatClicked.
    m_repeatButton->setChecked(on);
}

void QuickSendWindow::showRunning(bool running)
{
    m_stop->setEnabled(running);
}

bool QuickSendWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the keypad's. Without a selected row the key
        // goes on to the table.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentRow() >= 0) {
            emit sendClicked(currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickSendWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc works from any child that lets the key through, and is used up here.
    if (event->key() == Qt::Key_Escape) {
        emit stopClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
