/*
 * Builds the fixed list of keys once and matches typed keys against it.
 */
#include "quicksendentry.h"

using namespace Qt::Literals::StringLiterals;

namespace EntryKeys {

const QStringList &all()
{
    static const QStringList keys = [] {
        QStringList out;
        for (int f = 2; f <= 12; ++f)
            out.append(u"F%1"_s.arg(f));
        for (int n = 1; n <= 9; ++n)
            out.append(u"Ctrl+%1"_s.arg(n));
        return out;
    }();
    return keys;
}

QString canonical(QStringView key)
{
    // Blanks and case are forgiven: " ctrl + 1 " becomes "Ctrl+1", so stored keys can be compared
    // exactly.
    const QString bare = key.trimmed().toString().remove(u' ');
    for (const QString &k : all())
        if (bare.compare(k, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

} // namespace EntryKeys
