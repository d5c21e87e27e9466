#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"
#include "support/Loopback.h"

namespace quill::test {

// What the program writes on standard error, with no line break, when a
// console stream fails and the program ends.
inline constexpr char kReadError[] = "Error reading from stream";
inline constexpr char kWriteError[] = "Error writing to stream";

// The server console's lines about a user who came from the loopback address,
// without their line end.
inline std::string userLine(std::string_view tagAndEvent, const std::string& name) {
  return std::string(tagAndEvent) + " '" + name + "' (IP: " + kLoopbackDotted + ")";
}

// How each such line starts, for counting them.
inline constexpr char kConnectedEvent[] = "[INFO] User connected:";
inline constexpr char kDisconnectedEvent[] = "[INFO] User disconnected:";
inline constexpr char kDroppedEvent[] = "[WARNING] User dropped,";

inline std::string connectedLine(const std::string& name) { return userLine(kConnectedEvent, name); }

inline std::string disconnectedLine(const std::string& name) { return userLine(kDisconnectedEvent, name); }

// The connected line as the console's 16-bit text, for the tests that run the
// server's loop in-process and read what it printed.
inline Text connectedText(const std::string& name) { return textFromLatin1(connectedLine(name)); }

// Why the server drops a user.
inline constexpr char kLineTooLong[] = "line too long";
inline constexpr char kOutputQueueFull[] = "output queue full";

inline std::string droppedLine(std::string_view reason, const std::string& name) {
  return userLine(std::string(kDroppedEvent) + " " + std::string(reason) + ":", name);
}

}  // namespace quill::test
