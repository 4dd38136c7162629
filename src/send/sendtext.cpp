#include "sendtext.h"

#include <QString>
#include <QStringEncoder>

namespace SendText {

QByteArray bytes(QStringView text, LineEnding ending)
{
    const QStringView lineBreak = ending == LineEnding::Cr ? u"\r"
        : ending == LineEnding::Lf                         ? u"\n"
                                                           : u"\r\n";
    QString line;
    line.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            line += lineBreak;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            line += c;
            line += text[++i];
        } else if (c.isSurrogate()) {
            // Half a character: the encoder would swallow one at the end.
            line += u'?';
        } else {
            line += c;
        }
    }
    // The converter puts the code page's own "?" in place of what GBK lacks.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(line);
}

} // namespace SendText
