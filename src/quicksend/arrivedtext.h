#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>

// What has arrived for a sequence's waits, kept both as bytes and as GB2312
// text, so that a pattern is found however the line split it into arrivals:
// a two-byte character whose second byte is still to come is not text yet.
// Control bytes stay themselves, so a regular expression can look for \r\n.
class ArrivedText
{
public:
    // What is kept at most: the oldest bytes go first.
    static constexpr qsizetype kLimit = 64 * 1024;

    void append(QByteArrayView bytes);
    void clear();

    // The byte just past the first match, or -1.
    qsizetype findText(QStringView pattern) const;
    qsizetype findRegex(const QRegularExpression &pattern) const;
    qsizetype findBytes(QByteArrayView pattern) const;
    // Forgets the bytes before `end`, so the next wait looks past a match.
    void dropBefore(qsizetype end);

    QByteArrayView bytes() const { return m_bytes; }
    QStringView text() const { return m_text; }

private:
    qsizetype byteEnd(qsizetype charEnd) const;
    void decode();

    QByteArray m_bytes;
    QString m_text;
    QList<qsizetype> m_ends; // the byte after each character of m_text
    qsizetype m_decoded = 0; // bytes of m_bytes that m_text stands for
};
