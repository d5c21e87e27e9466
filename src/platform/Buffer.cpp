#include "platform/Buffer.h"

#include <algorithm>

namespace quill {

char* Buffer::prepareWrite(std::size_t count) {
  if (data_.size() - writeIndex_ >= count) {
    return data_.data() + writeIndex_;
  }
  const std::size_t used = readableBytes();
  if (readIndex_ > 0 && data_.size() - used >= count && readIndex_ >= used) {
    // Enough room overall and the live bytes are few: move them to the front.
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(readIndex_), used, data_.begin());
  } else {
    std::vector<char> grown(std::max(data_.size() * 2, used + count));
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(readIndex_), used, grown.begin());
    data_.swap(grown);
  }
  readIndex_ = 0;
  writeIndex_ = used;
  return data_.data() + writeIndex_;
}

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
  if (empty() && data_.size() > keepCapacity) {
    std::vector<char>().swap(data_);
    retrieveAll();
  }
}

}  // namespace quill
