#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::test {

// The text of a numbered chat line: its sequence number and, when padded, the
// padding's length and padding made from the number, so that a reader can
// tell a whole line from a cut or spliced one.
std::string numberedText(std::uint64_t seq, std::size_t paddingBytes = 0);

// Looks strings up by their views, without copies.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

template <typename Value>
using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

// What one reader received: per sender, the sequence numbers in arrival order.
class ReceivedLog {
 public:
  // Takes one relay line, "NAME: TEXT" with TEXT from numberedText.
  void take(std::string_view relayLine);

  // The sequence numbers from `sender`, in arrival order.
  const std::vector<std::uint64_t>& from(std::string_view sender) const;
  std::size_t lineCount() const { return lineCount_; }
  // Relay lines whose text is not a whole numbered line.
  const std::vector<std::string>& malformed() const { return malformed_; }

 private:
  ByName<std::vector<std::uint64_t>> bySender_;
  std::vector<std::string> malformed_;
  std::size_t lineCount_ = 0;
};

// How many of a sender's lines a reader must hold; in every case each line
// once, in the order sent.
enum class Coverage {
  Complete,  // all: reader and sender were connected throughout, neither dropped
  Prefix,    // the first N, for some N: one of them was cut off
  Run,       // N in a row: the reader joined late or left early
};

// Who sent which numbered lines; safe to use from several threads.
class DeliveryLedger {
 public:
  // The text of the next line of `sender`, recorded as sent.
  std::string next(const std::string& sender, std::size_t paddingBytes = 0);
  std::size_t sentBy(std::string_view sender) const;

  // What is wrong with `log` as far as lines from `senders` go; empty when
  // nothing is. Lines from other senders are not looked at.
  std::string audit(const ReceivedLog& log, std::span<const std::string> senders, Coverage coverage) const;

 private:
  std::size_t sentByLocked(std::string_view sender) const;

  mutable std::mutex mutex_;
  // Sequence numbers are handed out from 0, so a count tells all that was sent.
  ByName<std::uint64_t> sent_;
};

// "prefix" and the index, e.g. "u7"; names "prefixFIRST" on, `count` of them.
std::string numberedName(const std::string& prefix, std::size_t index);
std::vector<std::string> numberedNames(const std::string& prefix, std::size_t count, std::size_t first = 0);

}  // namespace quill::test
