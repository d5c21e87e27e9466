#include "platform/VisibleText.h"

namespace quill {

namespace {

constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;
constexpr char16_t kEscapePicture = kControlPictures + 0x1B;

// Every C0 control but TAB, which a terminal only moves along the line with.
bool isPictured(char16_t c) { return c < 0x20 && c != u'\t'; }
bool isC1(char16_t c) { return c >= 0x80 && c <= 0x9F; }

}  // namespace

Text visibleText(TextView text) {
  Text shown;
  shown.reserve(text.size());
  for (const char16_t c : text) {
    if (isPictured(c)) {
      shown.push_back(static_cast<char16_t>(kControlPictures + c));
    } else if (c == 0x7F) {
      shown.push_back(kDeletePicture);
    } else if (isC1(c)) {
      shown.push_back(kEscapePicture);
      shown.push_back(static_cast<char16_t>(u'@' + (c - 0x80)));
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

}  // namespace quill
