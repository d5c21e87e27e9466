#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace quill {

// The chat line on the wire: the text, one byte per character, then CR LF.
// A reader ends a line at LF or NUL and drops every CR: findLineEnd and
// appendLineBytes hold that rule, and every reader of chat lines goes through
// them rather than testing bytes of its own.
namespace line_codec {

// Index of the first byte that ends a line, or npos when none has arrived.
std::size_t findLineEnd(std::string_view bytes);

// Appends the bytes of a line (no terminator among them) with every CR dropped.
void appendLineBytes(std::string_view bytes, std::string& line);

// The bytes of one chat line for the text, CR LF included.
std::string encode(TextView text);

}  // namespace line_codec

// Splits a byte stream into lines, whatever the chunks it arrives in.
class LineSplitter {
 public:
  // Takes the next chunk; calls onLine(std::string_view) for each completed
  // line (CRs already dropped, terminator excluded).
  template <typename OnLine>
  void feed(std::string_view chunk, OnLine&& onLine) {
    for (std::size_t end = line_codec::findLineEnd(chunk); end != std::string_view::npos;
         end = line_codec::findLineEnd(chunk)) {
      line_codec::appendLineBytes(chunk.substr(0, end), partial_);
      onLine(std::string_view(partial_));
      partial_.clear();
      chunk.remove_prefix(end + 1);
    }
    line_codec::appendLineBytes(chunk, partial_);
  }

  // The bytes of a line whose terminator has not come yet.
  const std::string& partial() const { return partial_; }

 private:
  std::string partial_;
};

}  // namespace quill
