/*
 * Gives a widget the classic 11 pixel font or a solid background colour.
 */
#include "style.h"

#include <QFont>
#include <QPalette>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace Style {

void applyClassicFont(QWidget *window)
{
    // A local static is initialised once, so the substitutes are registered a single time however
    // many windows call this.
    static const bool substituted = [] {
        QFont::insertSubstitutions(u"MS Sans Serif"_s,
                                   { u"DejaVu Sans"_s, u"WenQuanYi Micro Hei"_s, u"Sans Serif"_s });
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(u"MS Sans Serif"_s);
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    window->setFont(font);
}

void setBackground(QWidget *widget, const QColor &color)
{
    // Starts from the widget's own palette so that its other colour roles stay.
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    // Without this a child widget does not fill itself with the Window colour.
    widget->setAutoFillBackground(true);
}

} // namespace Style
