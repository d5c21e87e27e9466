/*
 * Numbers each sender's chat lines and tells afterwards, from what a reader received, which were
 * lost, repeated, reordered or damaged. The ledger hands out a number and builds the line's text;
 * a log parses the relayed line back into its number and files it under its sender; the audit
 * compares those numbers with the sender's count. Padding follows from the number alone, so a log
 * can check it without asking the ledger. The ledger's counts are guarded by its mutex, while a
 * log has no lock of its own.
 */
#include "support/DeliveryLedger.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace quill::test {

namespace {

constexpr std::size_t kExamples = 5;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz";

// The alphabet many times over, so that padding is made and checked by the
// block: readers check megabytes of it.
std::string_view repeatedAlphabet() {
  static const std::string repeated = [] {
    std::string text;
    for (int i = 0; i < 160; ++i) text += kAlphabet;
    return text;
  }();
  return repeated;
}

// The padding of line `seq` is the alphabet from letter seq % 26 on, repeated;
// `visit` gets it block by block.
template <typename Visit>
void forPaddingBlocks(std::uint64_t seq, std::size_t length, Visit visit) {
  // 160 alphabets make 4160 letters, so a full block has 4134: even one that starts at letter 25
  // ends within the pattern.
  const std::string_view pattern = repeatedAlphabet();
  // A block may start at any letter and still fit in the pattern.
  const std::size_t blockBytes = pattern.size() - kAlphabet.size();
  std::size_t letter = seq % kAlphabet.size();
  for (std::size_t at = 0; at < length; at += blockBytes) {
    const std::size_t bytes = std::min(blockBytes, length - at);
    if (!visit(at, pattern.substr(letter, bytes))) {
      return;
    }
    letter = (letter + bytes) % kAlphabet.size();
  }
}

// Stops at the first block that differs. Empty padding gets no visit and so matches.
bool isPaddingOf(std::uint64_t seq, std::string_view padding) {
  bool matches = true;
  forPaddingBlocks(seq, padding.size(), [&](std::size_t at, std::string_view block) {
    matches = padding.substr(at, block.size()) == block;
    return matches;
  });
  return matches;
}

// Reads a decimal number off the front of `text`.
bool takeNumber(std::string_view& text, std::uint64_t& value) {
  // from_chars accepts no sign or leading blank and reports a number too big for 64 bits as an
  // error, so such text is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool takeBlank(std::string_view& text) {
  if (text.empty() || text.front() != ' ') {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

// Accepts a bare number, or number, length and padding parted by single blanks. The stated length
// must equal what is left, so "7 3 hij" passes while the cut "7 3 hi" fails.
bool parseNumberedText(std::string_view text, std::uint64_t& seq) {
  if (!takeNumber(text, seq)) {
    return false;
  }
  if (text.empty()) {
    return true;
  }
  std::uint64_t length = 0;
  return takeBlank(text) && takeNumber(text, length) && takeBlank(text) && text.size() == length &&
         isPaddingOf(seq, text);
}

template <typename Values>
std::string firstFew(const Values& values) {
  std::ostringstream out;
  for (std::size_t i = 0; i < values.size() && i < kExamples; ++i) {
    out << (i == 0 ? "" : " ") << values[i];
  }
  if (values.size() > kExamples) {
    out << " ...";
  }
  return out.str();
}

// Whether `got` is lines first .. first+n-1 of 0 .. sent-1, as `coverage` wants:
// the usual case, told without any allocation.
bool isClean(const std::vector<std::uint64_t>& got, std::uint64_t sent, Coverage coverage) {
  // Nothing received is a valid prefix or run, but complete only if nothing was sent.
  if (got.empty()) {
    return coverage != Coverage::Complete || sent == 0;
  }
  // Checking the ends is enough for the range: the loop below demands steps of exactly one, which
  // makes the last number the largest.
  if (got.back() >= sent || (coverage != Coverage::Run && got.front() != 0) ||
      (coverage == Coverage::Complete && got.size() != sent)) {
    return false;
  }
  for (std::size_t i = 1; i < got.size(); ++i) {
    if (got[i] != got[i - 1] + 1) {
      return false;
    }
  }
  return true;
}

// The faults in the sequence numbers one reader got from one sender that sent
// lines 0 .. sent-1.
std::string auditSender(const std::vector<std::uint64_t>& got, std::uint64_t sent, Coverage coverage) {
  if (isClean(got, sent, coverage)) {
    return "";
  }
  std::vector<std::uint8_t> seen(sent, 0);
  std::vector<std::uint64_t> unknown;
  std::vector<std::uint64_t> duplicated;
  std::vector<std::string> reversed;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Must come first, as seen has slots only for numbers below sent.
    if (got[i] >= sent) {
      unknown.push_back(got[i]);
    } else if (seen[got[i]] != 0) {
      duplicated.push_back(got[i]);
    } else {
      seen[got[i]] = 1;
    }
    // Compares direct neighbours only: 0 2 1 3 gives the single entry 2>1. A late duplicate can be
    // listed here as well.
    if (i > 0 && got[i] < got[i - 1]) {
      reversed.push_back(std::to_string(got[i - 1]) + ">" + std::to_string(got[i]));
    }
  }
  const auto firstSeen = std::find(seen.begin(), seen.end(), 1);
  // base() turns the reverse hit into the position just past the last number seen, or begin() if
  // none was.
  const auto lastSeen = std::find(seen.rbegin(), seen.rend(), 1).base();
  // With 6 sent and 1 2 4 received, Complete misses 0 3 5, Prefix misses 0 3 and Run misses only
  // 3.
  auto from = coverage == Coverage::Run ? firstSeen : seen.begin();
  auto to = coverage == Coverage::Complete ? seen.end() : lastSeen;
  std::vector<std::uint64_t> missing;
  // Needs < rather than !=: in a Run where no received number was ever sent, from is end() and to
  // is begin().
  for (auto it = from; it < to; ++it) {
    if (*it == 0) {
      missing.push_back(static_cast<std::uint64_t>(it - seen.begin()));
    }
  }
  std::ostringstream out;
  const auto report = [&out](const char* what, const auto& values) {
    if (!values.empty()) {
      out << " " << values.size() << " " << what << " (" << firstFew(values) << ")";
    }
  };
  report("missing", missing);
  report("duplicated", duplicated);
  report("out of order", reversed);
  report("never sent", unknown);
  return out.str();
}

}  // namespace

// Number 7 with 3 bytes of padding becomes "7 3 hij", since h is letter 7 counted from 0.
std::string numberedText(std::uint64_t seq, std::size_t paddingBytes) {
  std::string text = std::to_string(seq);
  if (paddingBytes == 0) {
    return text;
  }
  text += ' ' + std::to_string(paddingBytes) + ' ';
  forPaddingBlocks(seq, paddingBytes, [&](std::size_t, std::string_view block) {
    text += block;
    return true;
  });
  return text;
}

void ReceivedLog::take(std::string_view relayLine) {
  ++lineCount_;
  const std::size_t colon = relayLine.find(": ");
  std::uint64_t seq = 0;
  if (colon == std::string_view::npos || !parseNumberedText(relayLine.substr(colon + 2), seq)) {
    // A malformed line counts in lineCount_ but is filed under no sender, so an audit may also
    // report its number as missing.
    malformed_.emplace_back(relayLine.substr(0, 80));
    return;
  }
  const std::string_view sender = relayLine.substr(0, colon);
  // Looks up by view, so a string is built only for a sender's first line.
  auto entry = bySender_.find(sender);
  if (entry == bySender_.end()) {
    entry = bySender_.emplace(std::string(sender), std::vector<std::uint64_t>()).first;
  }
  entry->second.push_back(seq);
}

const std::vector<std::uint64_t>& ReceivedLog::from(std::string_view sender) const {
  // Gives an unknown sender a reference that outlives the call.
  static const std::vector<std::uint64_t> nothing;
  const auto entry = bySender_.find(sender);
  return entry == bySender_.end() ? nothing : entry->second;
}

std::string DeliveryLedger::next(const std::string& sender, std::size_t paddingBytes) {
  std::uint64_t seq = 0;
  {
    const std::scoped_lock lock(mutex_);
    // A new sender's count starts at 0. Threads sharing a sender get distinct numbers, but must
    // themselves put the lines on the wire in that order.
    seq = sent_[sender]++;
  }
  return numberedText(seq, paddingBytes);
}

std::size_t DeliveryLedger::sentBy(std::string_view sender) const {
  const std::scoped_lock lock(mutex_);
  return sentByLocked(sender);
}

// Call with mutex_ held. The audit uses this instead of sentBy because locking the mutex twice on
// one thread is not allowed.
std::size_t DeliveryLedger::sentByLocked(std::string_view sender) const {
  const auto entry = sent_.find(sender);
  return entry == sent_.end() ? 0 : entry->second;
}

std::string DeliveryLedger::audit(const ReceivedLog& log, std::span<const std::string> senders,
                                  Coverage coverage) const {
  std::ostringstream out;
  // Reported whichever senders were asked about, since these lines belong to none.
  if (!log.malformed().empty()) {
    out << log.malformed().size() << " malformed lines, first: '" << log.malformed().front() << "'\n";
  }
  // One lock for the whole audit: readers on many threads audit at once.
  const std::scoped_lock lock(mutex_);
  for (const std::string& sender : senders) {
    // Counts lines handed out up to now, so for Complete the senders must have finished and the
    // reader caught up before the audit.
    const std::size_t sent = sentByLocked(sender);
    const std::string faults = auditSender(log.from(sender), sent, coverage);
    if (!faults.empty()) {
      out << "from " << sender << " (" << sent << " sent):" << faults << "\n";
    }
  }
  return out.str();
}

std::string numberedName(const std::string& prefix, std::size_t index) { return prefix + std::to_string(index); }

// Prefix "u", count 3 and first 5 give u5, u6 and u7.
std::vector<std::string> numberedNames(const std::string& prefix, std::size_t count, std::size_t first) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = first; i < first + count; ++i) {
    names.push_back(numberedName(prefix, i));
  }
  return names;
}

}  // namespace quill::test
