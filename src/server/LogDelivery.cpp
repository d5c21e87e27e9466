#include "server/LogDelivery.h"

#include <algorithm>

#include "platform/TSocketStream.h"
#include "server/ChatRoom.h"

namespace quill {

namespace {

// Below this many users to send to, waking the helpers costs more than it saves.
constexpr std::size_t kUsersWorthHelpers = 64;

}  // namespace

LogDelivery::LogDelivery(unsigned helpers) : helpers_(helpers) {}

// Every send of the pass is independent of the others, and on loopback each
// one also runs the receiver's side of TCP: with many users waiting, the
// sends are spread over the helper threads while the loop waits for them.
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
  if (sending_.size() >= kUsersWorthHelpers) {
    helpers_.forEach(sending_.size(), send);
  } else {
    for (std::size_t i = 0; i < sending_.size(); ++i) {
      send(i);
    }
  }
  for (std::size_t i = 0; i < sending_.size(); ++i) {
    onSent(*sending_[i], outcomes_[i]);
  }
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
