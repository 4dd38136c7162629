#pragma once

#include "receive/displayrules.h"
#include "send/sendformat.h"
#include "serial/settingsstring.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

struct StartOptions;

// A named set of the window's choices, kept in a file of plain key=value
// lines with no section, so that a user can write one by hand. A key left out
// keeps whatever was chosen before.
struct Profile
{
    std::optional<quint8> port;
    std::optional<int> baud;
    std::optional<LineSettings::Parity> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
    std::optional<DisplayRules::Mode> display;
    std::optional<SendFormat> send;
    std::optional<LineEnding> ending;
    std::optional<bool> appendEnding;
    std::optional<bool> timestamps;
    std::optional<std::chrono::milliseconds> frameGap; // 0: off
    std::optional<bool> dtr;
    std::optional<bool> rts;
    std::optional<int> period; // the automatic send's, in ms

    struct Parsed;
    // A damaged line, an unknown key or a value the boxes lack refuses the
    // whole file: nothing is half-applied.
    static Parsed parse(const QByteArray &text);
    // Every key that holds a value, one a line, in a fixed order.
    QByteArray format() const;

    // The choices that have a place in the start options.
    void applyTo(StartOptions &start) const;

    // $XDG_CONFIG_HOME/kervalo/profiles (~/.config/kervalo/profiles).
    static QString folder();
    // A name is a file name of that folder: not empty, no '/', no leading '.'.
    static bool validName(const QString &name);
    static QString pathOf(const QString &name);
    // Reads a profile by name; the error names the file or the key.
    static Parsed load(const QString &name);
    // Writes it whole or not at all; throws AppError with the reason.
    void save(const QString &name) const;
    static QStringList names();

    bool operator==(const Profile &) const = default;
};

struct Profile::Parsed
{
    Profile profile;
    QString error; // empty: parsed
};
