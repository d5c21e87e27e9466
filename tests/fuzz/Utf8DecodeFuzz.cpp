// Console decoding: random bytes against a second, independently written
// decoder, plus the properties the console's line reading relies on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Utf8.h"

namespace {

using quill::Text;
using quill::fuzz::require;

constexpr char16_t kReplacement = 0xFFFD;

// The sequence length a lead byte announces by its leading one bits; 0 for a
// byte that starts no multi-byte sequence.
int announcedLength(std::uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  return 0;
}

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The smallest value an n-byte sequence can have once its first `taken` bytes
// are these: the payload bits so far, the missing ones zero.
char32_t lowestValue(const std::uint8_t* sequence, int taken, int length) {
  char32_t value = sequence[0] & (0x7F >> length);
  for (int i = 1; i < taken; ++i) {
    value = (value << 6) | (sequence[i] & 0x3F);
  }
  return value << (6 * (length - taken));
}

// Whether the bytes so far can still end as the shortest form of a scalar
// value: the values they allow are one interval, which must meet the n-byte
// range somewhere outside the surrogates.
bool completable(const std::uint8_t* sequence, int taken, int length) {
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t lowest = lowestValue(sequence, taken, length);
  const char32_t highest = lowest | ((char32_t{1} << (6 * (length - taken))) - 1);
  const char32_t from = std::max(lowest, kShortest[length]);
  const char32_t to = std::min(highest, char32_t{0x10FFFF});
  return from <= to && !(from >= 0xD800 && to <= 0xDFFF);
}

void appendScalar(char32_t value, Text& out) {
  if (value < 0x10000) {
    out.push_back(static_cast<char16_t>(value));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 | ((value - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (value & 0x3FF)));
  }
}

struct Reference {
  Text text;
  bool malformed = false;
};

// One U+FFFD for each longest run of bytes that could still have become a
// character but did not; the byte after such a run starts afresh.
Reference referenceDecode(std::string_view input) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  Reference result;
  std::size_t at = 0;
  while (at < input.size()) {
    if (bytes[at] < 0x80) {
      result.text.push_back(bytes[at++]);
      continue;
    }
    const int length = announcedLength(bytes[at]);
    int taken = 1;
    if (length != 0 && completable(bytes + at, 1, length)) {
      while (taken < length && at + taken < input.size() && isContinuation(bytes[at + taken]) &&
             completable(bytes + at, taken + 1, length)) {
        ++taken;
      }
    }
    if (taken == length) {
      appendScalar(lowestValue(bytes + at, taken, length), result.text);
    } else {
      result.text.push_back(kReplacement);
      result.malformed = true;
    }
    at += static_cast<std::size_t>(taken);
  }
  return result;
}

bool isWellFormedUtf16(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (low) {
      return false;
    }
    if (high) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

// Bytes below 0x80 never belong to a multi-byte sequence, so each one must
// come out as itself, in order: LF, NUL and CR keep their line meaning.
bool asciiPassesThrough(std::string_view input, const Text& text) {
  Text inputAscii;
  Text outputAscii;
  for (const char byte : input) {
    if (static_cast<std::uint8_t>(byte) < 0x80) {
      inputAscii.push_back(static_cast<char16_t>(byte));
    }
  }
  std::copy_if(text.begin(), text.end(), std::back_inserter(outputAscii), [](char16_t c) { return c < 0x80; });
  return inputAscii == outputAscii;
}

bool lineBytesCounted(std::string_view input, const Text& text) {
  for (const char byte : {'\n', '\0', '\r'}) {
    if (std::count(input.begin(), input.end(), byte) != std::count(text.begin(), text.end(), char16_t(byte))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Text text = quill::decodeUtf8(input);
  const Reference reference = referenceDecode(input);

  require(text == reference.text, "decoding matches the reference decoder");
  require(isWellFormedUtf16(text), "every surrogate stands in a high-low pair");
  require(lineBytesCounted(input, text), "as many LF, NUL and CR out as bytes 0x0A, 0x00 and 0x0D in");
  require(asciiPassesThrough(input, text), "bytes below 0x80 come out as themselves, in order");
  require(text.size() <= input.size(), "no more 16-bit characters than bytes");
  require(quill::decodeUtf8(quill::encodeUtf8(text)) == text, "encoding then decoding gives the text back");
  if (reference.malformed) {
    require(text.find(kReplacement) != Text::npos, "malformed input shows U+FFFD");
  } else {
    require(quill::encodeUtf8(text) == input, "well-formed input survives a round trip byte for byte");
  }
  return 0;
}
