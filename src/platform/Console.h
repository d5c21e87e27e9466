#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/Text.h"

namespace quill {

// What the program needs of its console: whole lines out, prompted lines in.
// Both calls throw TStreamWriteException / TStreamReadException.
class Console {
 public:
  virtual ~Console() = default;

  // Writes the text and a line end, at once.
  virtual void print(TextView line) = 0;

  // Writes the text with no line end, then waits for one line of input.
  virtual Text prompt(TextView text) = 0;

  // Between these two, printed lines may be held and written together by
  // endBatch: a busy server then makes one write for many lines.
  virtual void beginBatch() {}
  virtual void endBatch() {}
};

// The console over two descriptors: UTF-8 out with CR LF line ends, UTF-8 in
// up to LF or NUL with every CR dropped. Bytes read past a line's end are kept
// for the next prompt.
class StreamConsole final : public Console {
 public:
  StreamConsole(int inputFd, int outputFd);
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;

  void print(TextView line) override;
  Text prompt(TextView text) override;
  void beginBatch() override { batching_ = true; }
  void endBatch() override;

 private:
  void writeAll(std::string_view bytes);
  Text readLine();
  unsigned char nextByte();

  int inputFd_;
  int outputFd_;
  bool batching_ = false;
  std::string held_;
  // One read takes what is waiting, up to a page: a typed line fits, and a
  // file on standard input is read a page at a time.
  static constexpr std::size_t kInputChunkBytes = 4096;
  std::array<unsigned char, kInputChunkBytes> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The one process-wide console over standard input and output.
Console& processConsole();

}  // namespace quill
