#include "server/RoomLog.h"

#include <algorithm>

namespace quill {

void RoomLog::append(std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) {
    appendPart(part);
  }
}

void RoomLog::appendPart(std::string_view part) {
  while (!part.empty()) {
    const std::size_t used = static_cast<std::size_t>(end_ - blocksStart_);
    if (used == blocks_.size() * kBlockBytes) {
      // Not zero-filled: every byte is written before it is sent.
      blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique_for_overwrite<char[]>(kBlockBytes));
    }
    const std::size_t offset = used % kBlockBytes;
    const std::size_t take = std::min(part.size(), kBlockBytes - offset);
    std::copy_n(part.data(), take, blocks_.back().get() + offset);
    part.remove_prefix(take);
    end_ += take;
  }
}

char* RoomLog::blockAt(Position position) const {
  return blocks_[static_cast<std::size_t>((position - blocksStart_) / kBlockBytes)].get();
}

std::size_t RoomLog::gather(Position from, std::span<iovec> pieces) const {
  std::size_t filled = 0;
  for (Position at = std::max(from, front_); at < end_ && filled < pieces.size(); ++filled) {
    const std::size_t offset = static_cast<std::size_t>((at - blocksStart_) % kBlockBytes);
    const std::size_t length = static_cast<std::size_t>(std::min<Position>(kBlockBytes - offset, end_ - at));
    pieces[filled].iov_base = blockAt(at) + offset;
    pieces[filled].iov_len = length;
    at += length;
  }
  return filled;
}

void RoomLog::releaseBefore(Position oldestReader) {
  oldestReader = std::clamp(oldestReader, front_, end_);
  front_ = oldestReader;
  if (oldestReader == end_) {
    // Nobody is behind: the next line starts a block of its own.
    if (!blocks_.empty()) {
      spare_ = std::move(blocks_.back());
    }
    blocks_.clear();
    blocksStart_ = end_;
    return;
  }
  while (blocksStart_ + kBlockBytes <= oldestReader) {
    spare_ = std::move(blocks_.front());
    blocks_.pop_front();
    blocksStart_ += kBlockBytes;
  }
}

}  // namespace quill
