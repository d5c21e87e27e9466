#include "platform/LineCodec.h"

#include <cstring>

namespace quill::line_codec {

std::size_t findLineEnd(std::string_view bytes) {
  // An empty view may hold a null pointer, which memchr must never get.
  if (bytes.empty()) {
    return std::string_view::npos;
  }
  // memchr twice beats a byte loop on long lines; NUL is rare, LF is near.
  const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
  const std::size_t lfAt = lf ? static_cast<const char*>(lf) - bytes.data() : std::string_view::npos;
  const std::size_t searchNul = lf ? lfAt : bytes.size();
  const void* nul = std::memchr(bytes.data(), '\0', searchNul);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) : lfAt;
}

void appendLineBytes(std::string_view bytes, std::string& line) {
  for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r')) {
    line.append(bytes.substr(0, cr));
    bytes.remove_prefix(cr + 1);
  }
  line.append(bytes);
}

std::string encode(TextView text) {
  std::string bytes = latin1FromText(text);
  bytes += "\r\n";
  return bytes;
}

}  // namespace quill::line_codec
