/*
 * Moves text between UTF-16 strings and two descriptors as UTF-8. Output is either written
 * straight away or gathered in held_ until the batch ends; input is read in blocks and handed out
 * a byte at a time, so one read may serve several prompts. Failures of either descriptor surface
 * as exceptions.
 */
#include "platform/Console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/StreamErrors.h"
#include "platform/Utf8.h"

namespace quill {

StreamConsole::StreamConsole(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {}

void StreamConsole::print(TextView line) {
  if (batching_) {
    held_ += encodeUtf8(line);
    held_ += "\r\n";
    return;
  }
  std::string bytes = encodeUtf8(line);
  bytes += "\r\n";
  writeAll(bytes);
}

void StreamConsole::endBatch() {
  batching_ = false;
  std::string bytes;
  // Emptied before the write, so a batch whose write throws is not sent again by the next one.
  bytes.swap(held_);
  writeAll(bytes);
}

Text StreamConsole::prompt(TextView text) {
  // Held lines must appear before the question; batching then stays off until the next beginBatch.
  if (batching_) {
    endBatch();
  }
  writeAll(encodeUtf8(text));
  return readLine();
}

void StreamConsole::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(outputFd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw TStreamWriteException();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

unsigned char StreamConsole::nextByte() {
  while (begin_ == end_) {
    const ssize_t got = ::read(inputFd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // End of input, a result of 0, throws as well: an unterminated last line is not returned.
    if (got <= 0) {
      throw TStreamReadException();
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  return buffer_[begin_++];
}

// LF and NUL end the line and CR vanishes, as decoded characters: a broken
// sequence gives U+FFFD first, so those bytes keep their meaning.
Text StreamConsole::readLine() {
  Text decoded;
  Text line;
  Utf8Decoder decoder;
  for (;;) {
    decoded.clear();
    decoder.push(nextByte(), decoded);
    for (const char16_t c : decoded) {
      if (c == u'\n' || c == u'\0') {
        return line;
      }
      if (c != u'\r') {
        line.push_back(c);
      }
    }
  }
}

Console& processConsole() {
  static StreamConsole console(STDIN_FILENO, STDOUT_FILENO);
  return console;
}

}  // namespace quill
