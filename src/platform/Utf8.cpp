/*
 * Converts between UTF-8 bytes and 16-bit text, putting U+FFFD in place of malformed input. The
 * decoder is a state machine fed byte by byte: a lead byte sets how many continuation bytes are
 * due and the range allowed for the next one, and each of those adds six bits until the code point
 * is complete. The state lasts between calls, so a sequence may arrive in pieces.
 */
#include "platform/Utf8.h"

namespace quill {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void appendEncoded(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One code point as 16-bit text: a surrogate pair beyond U+FFFF.
void appendCodePoint(char32_t codePoint, Text& out) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  // U+1F600 leaves offset 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
  // give 0xDE00.
  const char32_t offset = codePoint - 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

void Utf8Decoder::reset() {
  codePoint_ = 0;
  needed_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

// The bounds on the first continuation byte rule out overlong forms,
// encoded surrogates and values beyond U+10FFFF as soon as they show.
void Utf8Decoder::startSequence(std::uint8_t lead, Text& out) {
  if (lead < 0x80) {
    out.push_back(lead);
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // The bounds need no setting here: they are 0x80 to 0xBF whenever no sequence is open.
    needed_ = 1;
    codePoint_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    lower_ = lead == 0xE0 ? 0xA0 : 0x80;
    upper_ = lead == 0xED ? 0x9F : 0xBF;
    needed_ = 2;
    codePoint_ = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    lower_ = lead == 0xF0 ? 0x90 : 0x80;
    upper_ = lead == 0xF4 ? 0x8F : 0xBF;
    needed_ = 3;
    codePoint_ = lead & 0x07;
  } else {
    // A stray continuation byte, 0xC0, 0xC1 or anything above 0xF4 opens no sequence, so the next
    // byte is again taken as a lead.
    out.push_back(kReplacement);
  }
}

void Utf8Decoder::push(std::uint8_t byte, Text& out) {
  if (needed_ == 0) {
    startSequence(byte, out);
    return;
  }
  if (byte < lower_ || byte > upper_) {
    // Reset first, or the narrowed bounds of the broken sequence could carry over to the next one.
    // 0xE2 0x41 gives U+FFFD, then "A".
    reset();
    out.push_back(kReplacement);
    startSequence(byte, out);
    return;
  }
  lower_ = 0x80;
  upper_ = 0xBF;
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--needed_ == 0) {
    appendCodePoint(codePoint_, out);
    codePoint_ = 0;
  }
}

Text decodeUtf8(std::string_view bytes) {
  Text out;
  Utf8Decoder decoder;
  for (const char byte : bytes) {
    decoder.push(static_cast<std::uint8_t>(byte), out);
  }
  // Input that ends inside a sequence gives one U+FFFD, however many of its bytes had arrived.
  if (decoder.inSequence()) {
    out.push_back(kReplacement);
  }
  return out;
}

std::string encodeUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      // Steps past the low half, which the loop would otherwise meet as a lone surrogate.
      const char32_t low = text[++i];
      appendEncoded(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      appendEncoded(kReplacement, out);
    } else {
      appendEncoded(c, out);
    }
  }
  return out;
}

}  // namespace quill
