#include "platform/Buffer.h"

#include <algorithm>
#include <cstring>

namespace quill {

char* Buffer::prepareWrite(std::size_t count) {
  if (data_.size() - writeIndex_ >= count) {
    return data_.data() + writeIndex_;
  }
  const std::size_t used = readableBytes();
  if (readIndex_ > 0 && data_.size() - used >= count && readIndex_ >= used) {
    // Enough room overall and the live bytes are few: move them to the front.
    std::memmove(data_.data(), data_.data() + readIndex_, used);
  } else {
    std::vector<char> grown(std::max(data_.size() * 2, used + count));
    std::memcpy(grown.data(), data_.data() + readIndex_, used);
    data_.swap(grown);
  }
  readIndex_ = 0;
  writeIndex_ = used;
  return data_.data() + writeIndex_;
}

void Buffer::append(std::string_view bytes) {
  std::memcpy(prepareWrite(bytes.size()), bytes.data(), bytes.size());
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
  if (empty() && data_.size() > keepCapacity) {
    std::vector<char>().swap(data_);
    retrieveAll();
  }
}

}  // namespace quill
