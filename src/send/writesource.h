#pragma once

// Which of the program's ways of writing put bytes on the line.
enum class WriteSource {
    Manual, // the send button
    Automatic, // a tick of the automatic send
    File, // the send area's file, streamed
    Binary, // a file sent as it is
    Transfer, // another transfer (a protocol)
};
