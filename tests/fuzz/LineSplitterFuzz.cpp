// Wire line splitting: the lines must not depend on how the bytes were cut
// into chunks, and must match a plain byte-by-byte reading of the rule.
//
// Input: byte 0 picks how many of the next bytes are chunk sizes (1 to 8);
// those sizes, modulo 33, are used in turn (0 feeds an empty view with no
// data); everything after them is the byte stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/LineCodec.h"

namespace {

using quill::fuzz::require;

struct Split {
  std::vector<std::string> lines;
  std::string partial;
  bool operator==(const Split&) const = default;
};

// LF and NUL end a line, CR vanishes, every other byte belongs to the line.
Split referenceSplit(std::string_view stream) {
  Split split;
  for (const char byte : stream) {
    if (byte == '\n' || byte == '\0') {
      split.lines.push_back(split.partial);
      split.partial.clear();
    } else if (byte != '\r') {
      split.partial.push_back(byte);
    }
  }
  return split;
}

std::size_t referenceLineEnd(std::string_view stream) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == '\n' || stream[i] == '\0') {
      return i;
    }
  }
  return std::string_view::npos;
}

Split splitWhole(std::string_view stream) {
  Split split;
  quill::LineSplitter splitter;
  splitter.feed(stream, [&](std::string_view line) { split.lines.emplace_back(line); });
  split.partial = splitter.partial();
  return split;
}

Split splitInChunks(std::string_view stream, std::string_view sizes) {
  Split split;
  quill::LineSplitter splitter;
  const auto collect = [&](std::string_view line) { split.lines.emplace_back(line); };
  std::size_t at = 0;
  std::size_t idle = 0;
  for (std::size_t turn = 0; at < stream.size(); ++turn) {
    const std::size_t want = static_cast<std::uint8_t>(sizes[turn % sizes.size()]) % 33;
    if (want == 0) {
      splitter.feed(std::string_view{}, collect);
      // Sizes that are all zero would never finish; the rest goes in whole.
      if (++idle < sizes.size()) {
        continue;
      }
    }
    idle = 0;
    const std::size_t take = want == 0 ? stream.size() - at : std::min(want, stream.size() - at);
    splitter.feed(stream.substr(at, take), collect);
    at += take;
  }
  split.partial = splitter.partial();
  return split;
}

bool holdsNoLineByte(std::string_view line) { return line.find_first_of(std::string_view("\n\r\0", 3)) == line.npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) {
    return 0;
  }
  const std::size_t sizeCount = std::min<std::size_t>(static_cast<std::uint8_t>(input[0]) % 8 + 1, input.size() - 1);
  const std::string_view sizes = sizeCount == 0 ? std::string_view("\1") : input.substr(1, sizeCount);
  const std::string_view stream = input.substr(1 + sizeCount);

  const Split expected = referenceSplit(stream);
  const Split whole = splitWhole(stream);
  const Split chunked = splitInChunks(stream, sizes);

  require(quill::line_codec::findLineEnd(stream) == referenceLineEnd(stream), "findLineEnd finds the first LF or NUL");
  require(whole == expected, "the stream fed in one chunk gives the reference lines");
  require(chunked == expected, "the chunk sizes from the input give the reference lines");
  for (const std::string& line : chunked.lines) {
    require(holdsNoLineByte(line), "no line holds LF, NUL or CR");
  }
  require(holdsNoLineByte(chunked.partial), "the partial line holds no LF, NUL or CR");
  return 0;
}
