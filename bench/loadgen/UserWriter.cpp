#include "UserWriter.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "Clock.h"

namespace quill::bench {

namespace {
constexpr std::size_t kFloodBatchLines = 32;
}

UserWriter::UserWriter(const Options& options, SharedRunState& shared, const LineCodec& codec, ShardStats& stats)
    : options_(options), shared_(shared), codec_(codec), stats_(stats) {}

// Writes what the socket takes; when flooding, refills from the next lines.
void UserWriter::flush(ShardUser& user) {
  const bool flood = sending_ && user.sender && options_.floods();
  for (;;) {
    if (user.pendingOffset == user.pending.size()) {
      user.pending.clear();
      user.pendingOffset = 0;
      if (user.tailPending) {
        user.tailPending = false;
        shared_.tailsWritten.fetch_add(1);
      }
      if (!flood || user.nextSeq >= options_.lines) return;
      appendBatch(user);
    }
    const ssize_t wrote = ::send(user.fd.get(), user.pending.data() + user.pendingOffset,
                                 user.pending.size() - user.pendingOffset, MSG_NOSIGNAL);
    if (wrote > 0) {
      user.pendingOffset += static_cast<std::size_t>(wrote);
    } else if (errno == EAGAIN) {
      return;
    } else if (errno != EINTR) {
      user.closedByServer(shared_);
      return;
    }
  }
}

void UserWriter::appendBatch(ShardUser& user) {
  const std::size_t count = std::min<std::size_t>(kFloodBatchLines, options_.lines - user.nextSeq);
  const std::size_t start = user.pending.size();
  user.pending.resize(start + count * codec_.maxLineBytes());
  char* out = user.pending.data() + start;
  const std::uint64_t now = monotonicNs();
  for (std::size_t i = 0; i < count; ++i) out += codec_.encodeData(out, user.id, user.nextSeq++, now);
  user.pending.resize(static_cast<std::size_t>(out - user.pending.data()));
  stats_.linesSent += count;
}

void UserWriter::appendLine(ShardUser& user) {
  const std::size_t start = user.pending.size();
  user.pending.resize(start + codec_.maxLineBytes());
  const std::size_t length = codec_.encodeData(user.pending.data() + start, user.id, user.nextSeq++, monotonicNs());
  user.pending.resize(start + length);
  ++stats_.linesSent;
}

// The tail is a data line without its line end, so only the server's handling
// of the leave can turn it into a line.
void UserWriter::appendTail(ShardUser& user) {
  user.pending.resize(codec_.maxLineBytes());
  const std::size_t length = codec_.encodeData(user.pending.data(), user.id, user.nextSeq++, monotonicNs());
  user.pending.resize(length - 2);  // without CR LF
  user.tailPending = true;
  ++stats_.linesSent;
}

}  // namespace quill::bench
