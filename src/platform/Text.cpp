#include "platform/Text.h"

namespace quill {

Text textFromAscii(std::string_view ascii) {
  Text text;
  text.reserve(ascii.size());
  for (const char c : ascii) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return text;
}

Text lowerAscii(TextView text) {
  Text lowered(text);
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + (u'a' - u'A'));
    }
  }
  return lowered;
}

}  // namespace quill
