#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quill::bench {

enum class LineKind { Data, Probe, Foreign, Corrupted };

struct ParsedLine {
  LineKind kind = LineKind::Foreign;
  std::uint32_t sender = 0;
  std::uint32_t seq = 0;
  std::uint64_t sentNs = 0;  // Data only
  std::uint32_t round = 0;   // Probe only
};

// The text of the lines the load generator sends, and how it recognises them
// in whatever a relay sends back.
//
// A data line is `{S.Q:` + padding + `}S.Q.T`: sender, sequence number and
// monotonic send time sit at the end so any prefix a relay adds (`u7: `,
// `<user7> `) is skipped, and the head repeats sender and sequence so a line
// spliced from two senders' bytes is caught instead of counted as delivered.
// A probe line is `^R` (R = round), used only to learn who is registered.
class LineCodec {
 public:
  // Longest data line encodeData writes, CR LF included, without padding.
  static constexpr std::size_t kMaxDataLine = 80;

  explicit LineCodec(std::size_t padding = 0) : padding_(padding) {}
  // Data lines of exactly `textBytes` bytes before the line end: the padding
  // takes up whatever the numbers leave, so every line has the same size
  // whatever its sender's digits (the unfinished tails of the leave mode).
  static LineCodec ofLength(std::size_t textBytes);

  std::size_t padding() const { return padding_; }
  std::size_t maxLineBytes() const { return kMaxDataLine + (textBytes_ ? textBytes_ : padding_); }

  // Writes one data line with CR LF into `out` (room for maxLineBytes());
  // returns its length.
  std::size_t encodeData(char* out, std::uint32_t sender, std::uint32_t seq, std::uint64_t sentNs) const;
  // Writes one probe line with CR LF into `out` (room for 16 bytes).
  static std::size_t encodeProbe(char* out, std::uint32_t round);

  // `line` is one received line without its LF and trailing CR.
  ParsedLine parse(std::string_view line) const;

 private:
  bool headMatches(const char* open, const char* close, const char* end, std::uint32_t sender, std::uint32_t seq) const;
  std::size_t paddingFor(std::uint32_t sender, std::uint32_t seq, std::uint64_t sentNs) const;

  std::size_t padding_;
  std::size_t textBytes_ = 0;  // 0: fixed padding instead
};

}  // namespace quill::bench
