/*
 * Writes the load generator's lines and classifies what comes back. parse finds the last closing
 * brace, reads sender, sequence and send time behind it, and lets headMatches compare them with
 * the copy in front of the padding; a line without braces goes to parseProbe. Encoder and parser
 * need the same padding, because its length is part of the check.
 */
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

std::size_t LineCodec::encodeData(char* out, std::uint32_t sender, std::uint32_t seq, std::uint64_t sentNs) const {
  char* p = out;
  *p++ = '{';
  p = writeNumber(p, sender);
  *p++ = '.';
  p = writeNumber(p, seq);
  *p++ = ':';
  // With padding 2, sender 3 and sequence 12 the line reads {3.12:xx}3.12.T, where T is sentNs.
  std::memset(p, 'x', padding_);
  p += padding_;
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

bool LineCodec::headMatches(const char* open, const char* close, std::uint32_t sender, std::uint32_t seq) const {
  std::uint32_t headSender = 0;
  std::uint32_t headSeq = 0;
  const char* p = readNumber(open + 1, close, headSender);
  p = p ? expect(p, close, '.') : nullptr;
  p = p ? readNumber(p, close, headSeq) : nullptr;
  p = p ? expect(p, close, ':') : nullptr;
  // p now stands at the padding; comparing its length catches bytes lost or added there even when
  // both numbers agree.
  return p && headSender == sender && headSeq == seq && static_cast<std::size_t>(close - p) == padding_;
}

ParsedLine LineCodec::parse(std::string_view line) const {
  const char* b = line.data();
  const char* e = b + line.size();
  const auto* close = static_cast<const char*>(memrchr(b, '}', line.size()));
  if (!close) {
    // An opening brace without a closing one is a data line cut short, not foreign text.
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
  // The brace searches catch splices whose last part is intact: in {1.5:{2.7:}2.7.9 the inner head
  // matches the tail, but the earlier opening brace makes the line Corrupted.
  const bool clean = p == e && open && !std::memchr(b, '{', static_cast<std::size_t>(open - b)) &&
                     !std::memchr(b, '}', static_cast<std::size_t>(close - b)) &&
                     headMatches(open, close, parsed.sender, parsed.seq);
  parsed.kind = clean ? LineKind::Data : LineKind::Corrupted;
  return parsed;
}

}  // namespace quill::bench
