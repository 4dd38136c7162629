#pragma once

// What the send side is doing, as the send buttons show it. A loaded file
// replaces the manual send until the user edits or clears the send area.
enum class SendMode {
    Manual, // the send button and the automatic send
    FileLoaded, // a file waits in the send area, ready to stream
    FileStreaming, // Timer2 streams it out
    // Another transfer (a file sent as it is, from disk): under way, or
    // stopped where Send_Files resumes it. The send area is not involved.
    BinaryStreaming,
    BinaryStopped,
};
