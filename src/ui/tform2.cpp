/*
 * Builds a fixed-size about window and brings it up on request. The constructor fills the labels
 * and connects Button1, whose handler closes the window without deleting it, so showAbout() can
 * show the same one again.
 */
#include "tform2.h"

#include "eventguard.h"
#include "style.h"
#include "ui_tform2.h"

#include <QScreen>

TForm2::TForm2(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::TForm2>())
{
    m_ui->setupUi(this);
    Style::applyClassicFont(this);
    Style::setBackground(this, Style::kSkyBlue);
    QFont title = font();
    title.setPixelSize(16);
    m_ui->Label1->setFont(title);
    m_ui->Label3->setText(QStringLiteral(KERVALO_CONTACT_IM));
    m_ui->Label4->setText(QStringLiteral(KERVALO_CONTACT_MAIL));
    setFixedSize(241, 114);
    // Closing the about window never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_ui->Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { Button1Click(); }); });
}

TForm2::~TForm2() = default;

void TForm2::Button1Click()
{
    close();
}

void TForm2::showAbout()
{
    if (!m_placed) {
        // Centre minus half the window gives its top left corner: in an available area of 1920 by
        // 1040 at 0,0 that is (959 - 120, 519 - 56), or (839, 463).
        if (const QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void TForm2::setTitle(const QString &title)
{
    m_ui->Label1->setText(title);
}
