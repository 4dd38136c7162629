#pragma once

// How the send area goes out: as text, as one decimal number, or as
// hexadecimal bytes.
enum class SendFormat { Text, Decimal, Hex };

// What a line break of the send area becomes in a text send.
enum class LineEnding { CrLf, Cr, Lf };
