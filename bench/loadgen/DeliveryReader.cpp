#include "DeliveryReader.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Clock.h"

namespace quill::bench {

namespace {
constexpr std::size_t kReadBufferBytes = std::size_t{256} * 1024;
// A relayed line may be a whole 64 KiB line plus its sender's name.
constexpr std::size_t kMaxPartialBytes = std::size_t{128} * 1024;
}  // namespace

DeliveryReader::DeliveryReader(const Options& options, SharedRunState& shared, const LineCodec& codec,
                               ShardStats& stats, std::size_t users)
    : options_(options),
      shared_(shared),
      codec_(codec),
      stats_(stats),
      senderSlots_(options.mode == Mode::FanOut || options.mode == Mode::Idle ? 1 : options.users),
      lastSeqPlusOne_(users * senderSlots_, 0),
      readBuffer_(kReadBufferBytes) {}

void DeliveryReader::readAll(std::size_t index, ShardUser& user) {
  const std::uint64_t receivedBefore = stats_.received;
  while (user.open) {
    const ssize_t got = ::recv(user.fd.get(), readBuffer_.data(), readBuffer_.size(), 0);
    if (got > 0) {
      consume(index, user, readBuffer_.data(), static_cast<std::size_t>(got), monotonicNs());
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      user.closedByServer(shared_);
    } else if (errno == EAGAIN) {
      break;
    }
  }
  if (stats_.received != receivedBefore) shared_.delivered.fetch_add(stats_.received - receivedBefore);
}

// Lines end at LF; a line cut by the end of one read waits in `partial`.
void DeliveryReader::consume(std::size_t index, ShardUser& user, const char* data, std::size_t size,
                             std::uint64_t nowNs) {
  const char* p = data;
  const char* end = data + size;
  std::string& partial = user.partial;
  if (!partial.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size));
    if (!lf) {
      if (partial.size() + size > kMaxPartialBytes) {  // no relay line is this long: drop it
        partial.clear();
        ++stats_.corrupted;
      }
      partial.append(p, size);
      return;
    }
    partial.append(p, lf);
    handleLine(index, user, partial, nowNs);
    partial.clear();
    p = lf + 1;
  }
  while (p < end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!lf) break;
    handleLine(index, user, std::string_view(p, static_cast<std::size_t>(lf - p)), nowNs);
    p = lf + 1;
  }
  if (p < end) partial.assign(p, end);
}

void DeliveryReader::handleLine(std::size_t index, ShardUser& user, std::string_view line, std::uint64_t nowNs) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const ParsedLine parsed = codec_.parse(line);
  switch (parsed.kind) {
    case LineKind::Data:
      handleData(index, user, parsed, nowNs);
      break;
    case LineKind::Probe:
      handleProbe(user, parsed);
      break;
    case LineKind::Foreign:
      ++stats_.foreign;
      break;
    case LineKind::Corrupted:
      ++stats_.corrupted;
      break;
  }
}

void DeliveryReader::handleData(std::size_t index, const ShardUser& user, const ParsedLine& parsed,
                                std::uint64_t nowNs) {
  const bool fanOut = options_.mode == Mode::FanOut;
  if ((fanOut && parsed.sender != 0) || parsed.sender >= options_.users || parsed.seq >= options_.linesPerSender()) {
    ++stats_.corrupted;
    return;
  }
  if (options_.echo == Echo::OthersOnly && parsed.sender == user.id) {
    ++stats_.selfEcho;
    return;
  }
  std::uint32_t& last = lastSeqPlusOne_[index * senderSlots_ + (fanOut ? 0 : parsed.sender)];
  if (parsed.seq < last)
    ++stats_.outOfOrder;
  else
    last = parsed.seq + 1;
  ++stats_.received;
  stats_.lastDeliveryNs = nowNs;
  stats_.latency.record(nowNs > parsed.sentNs ? nowNs - parsed.sentNs : 0);
}

void DeliveryReader::handleProbe(ShardUser& user, const ParsedLine& parsed) {
  if (!user.registered) {
    user.registered = true;
    shared_.registered.fetch_add(1);
  }
  const std::uint32_t finalRound = shared_.finalRound.load(std::memory_order_acquire);
  if (!user.settled && finalRound != 0 && parsed.round >= finalRound) {
    user.settled = true;
    shared_.settled.fetch_add(1);
  }
}

}  // namespace quill::bench
