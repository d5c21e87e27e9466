#include "server/ChatRoom.h"

#include <algorithm>

#include "platform/Console.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "platform/VisibleText.h"

namespace quill {

ChatRoom::ChatRoom(UserRegistry& registry, Console& console) : registry_(registry), console_(console) {}

void ChatRoom::add(std::shared_ptr<TUser> user) {
  user->connection().markReadable();  // the name may be here already
  wantTurn(*user);
  registry_.push_back(std::move(user));
}

void ChatRoom::wantTurn(TUser& user) {
  if (!user.inTurnList) {
    user.inTurnList = true;
    turns_.push_back(&user);
  }
}

void ChatRoom::sortTurns() {
  std::sort(turns_.begin(), turns_.end(), [](const TUser* a, const TUser* b) { return a->order() < b->order(); });
  taking_.clear();
  taking_.swap(turns_);
  for (TUser* user : taking_) {
    user->inTurnList = false;
  }
}

void ChatRoom::takeTurns(std::span<char> scratch, Clock::time_point now) {
  sortTurns();
  for (TUser* user : taking_) {
    if (user->phase() == TUser::Phase::Naming) {
      name(*user, scratch, now);
    }
  }
  for (TUser* user : taking_) {
    if (user->phase() == TUser::Phase::Chatting) {
      takeTurn(*user, scratch);
    }
  }
  // Whoever still has work stays on the list for the next cycle.
  linesWaiting_ = false;
  for (TUser* user : taking_) {
    const UserConnection& connection = user->connection();
    if (user->phase() != TUser::Phase::Leaving &&
        (connection.hasWholeLine() || connection.wantsRead() || connection.ended())) {
      wantTurn(*user);
      linesWaiting_ = linesWaiting_ || connection.hasWholeLine();
    }
  }
}

// False when the user has been dropped for its line.
bool ChatRoom::read(TUser& user, std::span<char> scratch) {
  if (user.connection().readIfNeeded(*user.stream->Socket(), scratch) == UserConnection::ReadOutcome::LineTooLong) {
    drop(user, TUser::LeaveReason::LineTooLong);
    return false;
  }
  return true;
}

void ChatRoom::name(TUser& user, std::span<char> scratch, Clock::time_point now) {
  if (!read(user, scratch)) {
    return;
  }
  UserConnection& connection = user.connection();
  if (!connection.hasWholeLine() && !connection.ended()) {
    return;
  }
  user.takeName(connection.takeLine().value_or(std::string()));
  connection.startReceiving(log_.end(), now);
  announce(u"[INFO] User connected: '", user);
}

void ChatRoom::takeTurn(TUser& user, std::span<char> scratch) {
  if (!read(user, scratch)) {
    return;
  }
  UserConnection& connection = user.connection();
  if (auto line = connection.takeLine()) {
    relay(user, *line);
  } else if (connection.ended()) {
    drop(user, TUser::LeaveReason::Disconnected);
  }
}

// Costs the same whatever the number of users: the line is stored once.
// The CR LF is the wire's line end that line_codec::encode writes too; encode
// is not used here because it builds a string of its own from 16-bit text,
// and this path copies each relayed line's bytes only into the log.
void ChatRoom::relay(TUser& sender, const std::string& text) {
  console_.print(relayConsoleLine(sender, text));
  log_.append({sender.relayPrefix(), text, "\r\n"});
}

void ChatRoom::drop(TUser& user, TUser::LeaveReason reason) {
  user.leave(reason);
  anyLeaving_ = true;
}

void ChatRoom::reap(const std::function<void(TUser&)>& onRemoved) {
  if (!anyLeaving_) {
    return;
  }
  anyLeaving_ = false;
  const auto leaving = [](const TUser* user) { return user->phase() == TUser::Phase::Leaving; };
  std::erase_if(turns_, leaving);
  UserRegistry staying;
  staying.reserve(registry_.size());
  for (auto& user : registry_) {
    if (leaving(user.get())) {
      reportLeaving(*user);
      onRemoved(*user);
    } else {
      staying.push_back(std::move(user));
    }
  }
  registry_.swap(staying);
}

void ChatRoom::reportLeaving(const TUser& user) {
  switch (user.leaveReason()) {
    case TUser::LeaveReason::OutputQueueFull:
      announce(u"[WARNING] User dropped, output queue full: '", user);
      break;
    case TUser::LeaveReason::LineTooLong:
      announce(u"[WARNING] User dropped, line too long: '", user);
      break;
    case TUser::LeaveReason::Disconnected:
    case TUser::LeaveReason::None:
      announce(u"[INFO] User disconnected: '", user);
      break;
  }
}

// Names and lines are a peer's own bytes: on the console their controls show
// as stand-ins, so no peer can move the cursor, forge a status line or
// retitle the terminal. The users get the bytes as they were sent.
void ChatRoom::announce(const char16_t* what, const TUser& user) {
  console_.print(what + visibleText(user.name) + u"' (IP: " + dottedIp(user.stream->Socket()->RemoteIp()) + u")");
}

Text ChatRoom::relayConsoleLine(const TUser& sender, const std::string& text) {
  return visibleText(sender.name + u": " + textFromLatin1(text));
}

}  // namespace quill
