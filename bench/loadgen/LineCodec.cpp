#include "LineCodec.h"

#include <charconv>
#include <cstring>

namespace quill::bench {

namespace {

// Reads decimal digits at `p` (at least one, at most 20) into `value`; returns
// the first byte after them, or nullptr when there are none or too many.
template <typename Int>
const char* readNumber(const char* p, const char* end, Int& value) {
  const char* start = p;
  std::uint64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9' && p - start < 20) v = v * 10 + static_cast<unsigned>(*p++ - '0');
  // A digit still waiting here is the 21st, so the run is refused; on failure value keeps what it
  // held.
  if (p == start || (p < end && *p >= '0' && *p <= '9')) return nullptr;
  value = static_cast<Int>(v);
  return p;
}

// Lets a null p through, so one failed step fails the rest of the chain. readNumber has no such
// check, which is why its calls are guarded.
const char* expect(const char* p, const char* end, char c) { return (p && p < end && *p == c) ? p + 1 : nullptr; }

char* writeNumber(char* out, std::uint64_t v) { return std::to_chars(out, out + 20, v).ptr; }

std::size_t digits(std::uint64_t v) {
  std::size_t count = 1;
  while (v >= 10) {
    v /= 10;
    ++count;
  }
  return count;
}

ParsedLine parseProbe(const char* b, const char* e) {
  const auto* caret = static_cast<const char*>(std::memchr(b, '^', static_cast<std::size_t>(e - b)));
  ParsedLine parsed;
  if (!caret) return parsed;
  const char* after = readNumber(caret + 1, e, parsed.round);
  // The digits must reach the end of the line: u7: ^12 is round 12, ^12x is Corrupted, and a line
  // with no caret stays Foreign.
  parsed.kind = (after == e) ? LineKind::Probe : LineKind::Corrupted;
  return parsed;
}

}  // namespace

LineCodec LineCodec::ofLength(std::size_t textBytes) {
  LineCodec codec(0);
  codec.textBytes_ = textBytes;
  return codec;
}

std::size_t LineCodec::paddingFor(std::uint32_t sender, std::uint32_t seq, std::uint64_t sentNs) const {
  if (textBytes_ == 0) return padding_;
  constexpr std::size_t kMarks = 6;  // { . : } . .
  const std::size_t numbers = 2 * digits(sender) + 2 * digits(seq) + digits(sentNs);
  return textBytes_ > kMarks + numbers ? textBytes_ - kMarks - numbers : 0;
}

std::size_t LineCodec::encodeData(char* out, std::uint32_t sender, std::uint32_t seq, std::uint64_t sentNs) const {
  const std::size_t padding = paddingFor(sender, seq, sentNs);
  char* p = out;
  *p++ = '{';
  p = writeNumber(p, sender);
  *p++ = '.';
  p = writeNumber(p, seq);
  *p++ = ':';
  std::memset(p, 'x', padding);
  p += padding;
  *p++ = '}';
  p = writeNumber(p, sender);
  *p++ = '.';
  p = writeNumber(p, seq);
  *p++ = '.';
  p = writeNumber(p, sentNs);
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

std::size_t LineCodec::encodeProbe(char* out, std::uint32_t round) {
  char* p = out;
  *p++ = '^';
  p = writeNumber(p, round);
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

bool LineCodec::headMatches(const char* open, const char* close, const char* end, std::uint32_t sender,
                            std::uint32_t seq) const {
  std::uint32_t headSender = 0;
  std::uint32_t headSeq = 0;
  const char* p = readNumber(open + 1, close, headSender);
  p = p ? expect(p, close, '.') : nullptr;
  p = p ? readNumber(p, close, headSeq) : nullptr;
  p = p ? expect(p, close, ':') : nullptr;
  if (!p || headSender != sender || headSeq != seq) return false;
  if (textBytes_ != 0) return static_cast<std::size_t>(end - open) == textBytes_;
  return static_cast<std::size_t>(close - p) == padding_;
}

ParsedLine LineCodec::parse(std::string_view line) const {
  const char* b = line.data();
  const char* e = b + line.size();
  const auto* close = static_cast<const char*>(memrchr(b, '}', line.size()));
  if (!close) {
    if (std::memchr(b, '{', line.size())) return {LineKind::Corrupted};
    return parseProbe(b, e);
  }
  ParsedLine parsed;
  const char* p = readNumber(close + 1, e, parsed.sender);
  p = expect(p, e, '.');
  p = p ? readNumber(p, e, parsed.seq) : nullptr;
  p = expect(p, e, '.');
  p = p ? readNumber(p, e, parsed.sentNs) : nullptr;
  const auto* open = static_cast<const char*>(memrchr(b, '{', static_cast<std::size_t>(close - b)));
  const bool clean = p == e && open && !std::memchr(b, '{', static_cast<std::size_t>(open - b)) &&
                     !std::memchr(b, '}', static_cast<std::size_t>(close - b)) &&
                     headMatches(open, close, e, parsed.sender, parsed.seq);
  parsed.kind = clean ? LineKind::Data : LineKind::Corrupted;
  return parsed;
}

}  // namespace quill::bench
