#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

namespace quill {

// Every relay line of the room, stored once in the bytes users get. Readers
// hold positions (byte offsets that only grow); a flush hands a reader the
// pieces from its position to the end; the front is freed once every reader
// has passed it. Bytes live in fixed blocks, so appending never moves what a
// reader is about to be sent.
class RoomLog {
 public:
  using Position = std::uint64_t;

  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  Position end() const { return end_; }
  // The oldest byte still held; positions before it are gone.
  Position front() const { return front_; }
  std::size_t heldBytes() const { return static_cast<std::size_t>(end_ - front_); }

  // Appends one relay line given in parts, so that it is copied only once.
  void append(std::initializer_list<std::string_view> parts);

  // Fills `pieces` with the bytes from `from` on, as far as they reach; the
  // number of pieces filled. Only reads: many threads may gather at once
  // while nobody appends or releases.
  std::size_t gather(Position from, std::span<iovec> pieces) const;

  // Frees what lies before `oldestReader` (whole blocks; all when it is the end).
  void releaseBefore(Position oldestReader);

  std::size_t blocksHeld() const { return blocks_.size(); }

 private:
  void appendPart(std::string_view part);
  char* blockAt(Position position) const;

  using Block = std::unique_ptr<char[]>;
  std::deque<Block> blocks_;
  // One freed block kept back: a room at a steady pace then allocates nothing.
  Block spare_;
  Position blocksStart_ = 0;  // where blocks_.front() begins
  Position front_ = 0;
  Position end_ = 0;
};

}  // namespace quill
