#pragma once

// COM1 … COM16: the ports the window and the command line offer.
namespace ComPorts {

constexpr int kMaxPort = 16;

} // namespace ComPorts
