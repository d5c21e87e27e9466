/*
 * Keeps queued bytes in one heap block between a read and a write index, so pointers and views
 * into it go stale once prepareWrite moves the bytes or shrinkIfIdle frees the block.
 */
#include "platform/Buffer.h"

#include <algorithm>

namespace quill {

char* Buffer::prepareWrite(std::size_t count) {
  if (capacity_ - writeIndex_ >= count) {
    return data_.get() + writeIndex_;
  }
  const std::size_t used = readableBytes();
  // The second test means source and target cannot overlap: with 4 live bytes at index 6, bytes 6
  // to 9 go to 0 to 3.
  if (capacity_ - used >= count && readIndex_ >= used) {
    // Enough room overall and the live bytes are few: move them to the front.
    std::copy_n(data_.get() + readIndex_, used, data_.get());
  } else {
    const std::size_t grown = std::max(capacity_ * 2, used + count);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    std::copy_n(data_.get() + readIndex_, used, larger.get());
    data_ = std::move(larger);
    capacity_ = grown;
  }
  readIndex_ = 0;
  writeIndex_ = used;
  return data_.get() + writeIndex_;
}

// The bytes must not lie in this buffer, since prepareWrite may free the block they are in.
void Buffer::append(std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), prepareWrite(bytes.size()));
  commitWrite(bytes.size());
}

void Buffer::retrieve(std::size_t count) {
  readIndex_ += std::min(count, readableBytes());
  if (readIndex_ == writeIndex_) {
    retrieveAll();
  }
}

void Buffer::retrieveAll() {
  readIndex_ = 0;
  writeIndex_ = 0;
}

void Buffer::shrinkIfIdle(std::size_t keepCapacity) {
  if (empty() && capacity_ > keepCapacity) {
    data_.reset();
    capacity_ = 0;
    retrieveAll();
  }
}

}  // namespace quill
