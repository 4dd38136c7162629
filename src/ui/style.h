#pragma once

#include <QColor>

class QWidget;

namespace Style {

inline const QColor kSkyBlue { 166, 202, 240 };
inline const QColor kLampOn { 255, 0, 0 };
inline const QColor kLampOff { 0, 0, 0 };
// Wanted, but the device went away.
inline const QColor kLampMissing { 255, 176, 0 };

// "MS Sans Serif" 11 px: a sans-serif face here, with Chinese glyphs from the
// installed CJK font.
void applyClassicFont(QWidget *window);
void setBackground(QWidget *widget, const QColor &color);

} // namespace Style
