#pragma once

#include <stdexcept>

namespace quill {

// The two console errors that end the program; their text goes to standard
// error as it stands and the exit code is -1.
class TStreamException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStreamReadException : public TStreamException {
 public:
  TStreamReadException() : TStreamException("Error reading from stream") {}
};

class TStreamWriteException : public TStreamException {
 public:
  TStreamWriteException() : TStreamException("Error writing to stream") {}
};

}  // namespace quill
