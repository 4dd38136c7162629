/*
 * Builds the transfer submenu and turns a choice in it into a running transfer. A click handler
 * asks for a path through Desktop, makes the transfer on the line of m_files and passes it to
 * start(), which hands ownership to FileSends and keeps only a watching pointer. An empty path
 * ends the handler before anything is made. showRunning() sets the items from the running flag and
 * from that pointer, so it has to be called when either changes.
 */
#include "transfermenu.h"

#include "desktop.h"
#include "eventguard.h"
#include "send/filesends.h"
#include "transfer/xymodemtransfers.h"
#include "transfer/zmodemtransfer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"文件传输"_s;

} // namespace

TransferMenu::TransferMenu(FileSends &files, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_window(window)
{
    m_menu = new QMenu(u"文件传输(&F)"_s, window);
    // Also records the item in m_startActions, the list that showRunning() disables during a
    // transfer. The cancel item is added without this helper and so stays out of it.
    const auto add = [this](const QString &text, auto handler) {
        QAction *action = m_menu->addAction(text);
        connect(action, &QAction::triggered, this, [handler] { guarded(handler); });
        m_startActions.append(action);
        return action;
    };
    using enum XyModem::Variant;
    using Direction = ZmodemRelay::Direction;
    add(u"XMODEM 发送(&X)…"_s, [this] { XySendClick(Xmodem); });
    add(u"YMODEM 发送(&Y)…"_s, [this] { XySendClick(Ymodem); });
    QAction *zSend = add(u"ZMODEM 发送(&Z)…"_s, [this] { ZmodemClick(Direction::Send); });
    add(u"XMODEM 接收(&1)…"_s, [this] { XyReceiveClick(Xmodem); });
    add(u"YMODEM 接收(&2)…"_s, [this] { XyReceiveClick(Ymodem); });
    QAction *zReceive = add(u"ZMODEM 接收(&3)…"_s, [this] { ZmodemClick(Direction::Receive); });
    m_menu->addSeparator();
    m_cancelAction = m_menu->addAction(u"取消传输(&C)"_s);
    connect(m_cancelAction, &QAction::triggered, this,
            [this] { guarded([this] { CancelTransferClick(); }); });
    m_zmodemActions = { zSend, zReceive };
    if (!ZmodemRelay::available()) {
        for (QAction *action : std::as_const(m_zmodemActions)) {
            action->setEnabled(false);
            action->setToolTip(ZmodemRelay::missingText());
        }
        // A QMenu does not show its items' tooltips by default, and here they tell why ZMODEM is
        // disabled.
        m_menu->setToolTipsVisible(true);
    }
    // Comes last because it needs the cancel action and both lists. With no transfer yet, it hides
    // the cancel item.
    showRunning(false);
}

void TransferMenu::showRunning(bool running)
{
    const bool zmodem = ZmodemRelay::available();
    // Without the second test, the end of a transfer would enable the ZMODEM items even where the
    // relay is not available.
    for (QAction *action : std::as_const(m_startActions))
        action->setEnabled(!running && (zmodem || !m_zmodemActions.contains(action)));
    // Depends on our own transfer and not on the flag: when something else is running, the
    // starting items are disabled but no cancel appears.
    m_cancelAction->setVisible(m_transfer && !m_transfer->status().finished());
}

// Opens in the last used folder, or in the home folder at first. A cancelled dialog returns an
// empty path and leaves m_folder alone.
QString TransferMenu::chooseFile(bool save)
{
    Desktop::FileDialogSettings settings;
    settings.filter = u"All Files(*)|*"_s;
    settings.directory = m_folder.isEmpty() ? QDir::homePath() : m_folder;
    Desktop &desktop = Desktop::instance();
    const QString path =
        save ? desktop.saveFileName(m_window, settings) : desktop.openFileName(m_window, settings);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

QString TransferMenu::chooseFolder()
{
    const QString folder = Desktop::instance().folderName(
        m_window, u"接收到文件夹"_s, m_folder.isEmpty() ? QDir::homePath() : m_folder);
    if (!folder.isEmpty())
        m_folder = folder;
    return folder;
}

void TransferMenu::start(std::unique_ptr<ProtocolTransfer> transfer)
{
    // Must be set before the call below: that call leads to showRunning(), which reads m_transfer,
    // and the move leaves the unique pointer empty. As a QPointer it turns null by itself when the
    // transfer is deleted.
    m_transfer = transfer.get();
    m_files.start(std::move(transfer)); // shows the running mode
}

void TransferMenu::XySendClick(XyModem::Variant variant)
{
    const QString path = chooseFile(false);
    if (path.isEmpty())
        return;
    start(std::make_unique<XyModemSendTransfer>(variant, path, m_files.line()));
}

// YMODEM sends file names, so it asks for a folder and puts the replace question for a name when
// the sink calls back. XMODEM sends none, so the file is chosen and its replacement confirmed
// before the start.
void TransferMenu::XyReceiveClick(XyModem::Variant variant)
{
    std::unique_ptr<ReceiveSink> sink;
    bool strip = false;
    if (variant == XyModem::Variant::Ymodem) {
        const QString folder = chooseFolder();
        if (folder.isEmpty())
            return;
        // The lambda captures the window and not this object, so the sink needs only the window to
        // outlive it.
        QWidget *window = m_window;
        sink = std::make_unique<FolderSink>(folder, [window](const QString &path) {
            return Desktop::instance().question(
                window, kTitle, u"%1 已存在。要替换它吗?"_s.arg(QDir::toNativeSeparators(path)));
        });
    } else {
        const QString path = chooseFile(true);
        if (path.isEmpty())
            return;
        Desktop &desktop = Desktop::instance();
        if (QFileInfo::exists(path)
            && !desktop.question(m_window, kTitle,
                                 u"%1 已存在。要替换它吗?"_s.arg(QDir::toNativeSeparators(path))))
            return;
        // XMODEM knows no file size: the last block comes padded with 0x1A.
        strip =
            desktop.question(m_window, kTitle,
                             u"XMODEM 不传文件大小, 最后一块以 0x1A 填满。\n"
                             u"是: 去掉文件末尾的 0x1A 字节 (文件本身以 0x1A 结尾时也会去掉)。\n"
                             u"否: 保留填充, 文件按整块长度保存。"_s);
        // Made only after the last question, so a refusal to replace the file returns before any
        // sink exists.
        sink = std::make_unique<FileSink>(path);
    }
    start(
        std::make_unique<XyModemReceiveTransfer>(variant, std::move(sink), strip, m_files.line()));
}

// Sending takes one file and receiving takes a folder; the single path argument carries either.
void TransferMenu::ZmodemClick(ZmodemRelay::Direction direction)
{
    const bool send = direction == ZmodemRelay::Direction::Send;
    const QString path = send ? chooseFile(false) : chooseFolder();
    if (path.isEmpty())
        return;
    start(std::make_unique<ZmodemTransfer>(direction, path, m_files.line()));
}

void TransferMenu::CancelTransferClick()
{
    // Null before the first transfer and after the last one was deleted; the click then does
    // nothing.
    if (m_transfer)
        m_transfer->cancel();
}
