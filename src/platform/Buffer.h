#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quill {

// A byte queue with read and write indices: appended at the back, taken from
// the front, compacted only when the free space at the front is worth it.
class Buffer {
 public:
  std::size_t readableBytes() const { return writeIndex_ - readIndex_; }
  bool empty() const { return readableBytes() == 0; }

  std::string_view readable() const { return {data_.get() + readIndex_, readableBytes()}; }

  void append(std::string_view bytes);

  // Room for at least `count` more bytes at the back; write there, then
  // commit what was written.
  char* prepareWrite(std::size_t count);
  void commitWrite(std::size_t count) { writeIndex_ += count; }

  void retrieve(std::size_t count);
  void retrieveAll();

  // Gives memory back once a burst has passed.
  void shrinkIfIdle(std::size_t keepCapacity);

  std::size_t capacity() const { return capacity_; }

 private:
  // Not zero-filled: every byte is written before it is read.
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t readIndex_ = 0;
  std::size_t writeIndex_ = 0;
};

}  // namespace quill
