#include "server/LogDelivery.h"

#include <algorithm>

#include "platform/TSocketStream.h"
#include "server/ChatRoom.h"

namespace quill {

namespace {

// A flush's work is counted in small sends. On loopback a send also runs the
// receiver's side of TCP; measured here, a send of 40 bytes costs about 7 us
// of CPU and one of 64 KiB about 22 us, so each further 24 KiB costs about as
// much as another send. A user's bytes count up to 256 KiB: a socket seldom
// takes more in one send.
constexpr std::size_t kBytesLikeOneSend = std::size_t{24} * 1024;
constexpr std::size_t kBytesCountedPerSend = std::size_t{256} * 1024;
// What one thread, the loop's own or a helper, should have to send before
// another helper is woken. A helper costs far more than its wake-up: its
// sends run on a core that holds none of the sockets' state. Measured here on
// a flush of 100 small sends, one helper (always the same one) costs about
// 7 % more CPU than the loop alone and nearly halves the latency; seven cost
// about 40 %. At 40 sends (0.3 ms) per thread, 100 users each sent one line
// get one helper, while a flush to 10,000 users still gets them all.
constexpr std::size_t kSendsPerThread = 40;

}  // namespace

LogDelivery::LogDelivery(unsigned helpers) : helpers_(helpers) {}

// Every send of the pass is independent of the others, and on loopback each
// one also runs the receiver's side of TCP: with much to send, the sends are
// spread over as many helper threads as the work is worth while the loop
// waits for them.
void LogDelivery::flush(ChatRoom& room, Clock::time_point now, const OnSent& onSent) {
  const RoomLog& log = room.log();
  sending_.clear();
  for (const auto& user : room.registry()) {
    if (user->connection().canSend(log)) {
      sending_.push_back(user.get());
    }
  }
  outcomes_.resize(sending_.size());
  // Each item touches only its own user's connection state and socket, and
  // only reads the log, which nobody changes while the batch runs.
  const auto send = [&](std::size_t i) {
    TUser& user = *sending_[i];
    outcomes_[i] = user.connection().send(*user.stream->Socket(), log, now);
  };
  helpers_.forEach(sending_.size(), send, WorkerPool::helpersWorth(work(log), kSendsPerThread));
  for (std::size_t i = 0; i < sending_.size(); ++i) {
    onSent(*sending_[i], outcomes_[i]);
  }
}

std::size_t LogDelivery::work(const RoomLog& log) const {
  std::size_t sends = 0;
  for (const TUser* user : sending_) {
    sends += 1 + std::min(user->connection().behind(log), kBytesCountedPerSend) / kBytesLikeOneSend;
  }
  return sends;
}

std::optional<LogDelivery::Clock::time_point> LogDelivery::judge(ChatRoom& room, Clock::time_point now) {
  std::optional<Clock::time_point> nextDue;
  for (const auto& user : room.registry()) {
    UserConnection& connection = user->connection();
    if (!connection.receiving() || connection.behind(room.log()) <= kMaxBehindBytes) {
      continue;
    }
    const Clock::time_point due = connection.lastTaken() + kStallLimit;
    if (now >= due) {
      connection.stopReceiving();
      room.drop(*user, TUser::LeaveReason::OutputQueueFull);
    } else {
      nextDue = nextDue ? std::min(*nextDue, due) : due;
    }
  }
  return nextDue;
}

void LogDelivery::releaseRead(ChatRoom& room) {
  RoomLog& log = room.log();
  RoomLog::Position oldest = log.end();
  for (const auto& user : room.registry()) {
    if (user->connection().receiving()) {
      oldest = std::min(oldest, user->connection().position());
    }
  }
  log.releaseBefore(oldest);
}

}  // namespace quill
