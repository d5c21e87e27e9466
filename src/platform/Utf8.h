#pragma once

#include <cstdint>
#include <string>

#include "platform/Text.h"

namespace quill {

// Incremental UTF-8 decoder into 16-bit text. A malformed sequence yields
// U+FFFD and the byte that broke it is decoded afresh, so a line end that
// follows a broken lead byte still ends the line.
class Utf8Decoder {
 public:
  // Decodes one byte, appending zero, one or two 16-bit characters to out
  // (two for a character beyond U+FFFF, as a surrogate pair).
  void push(std::uint8_t byte, Text& out);

  // True while a multi-byte sequence is open.
  bool inSequence() const { return needed_ != 0; }

 private:
  void reset();
  void startSequence(std::uint8_t lead, Text& out);

  char32_t codePoint_ = 0;
  int needed_ = 0;
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

// Whole-text UTF-8 decoding (for tests and fuzzing of the decoder).
Text decodeUtf8(std::string_view bytes);

// UTF-8 encoding of 16-bit text: a surrogate pair becomes its four-byte form,
// a lone surrogate becomes U+FFFD.
std::string encodeUtf8(TextView text);

}  // namespace quill
