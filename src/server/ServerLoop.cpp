#include "server/ServerLoop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/Console.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"
#include "server/TServer.h"

namespace quill {

namespace {

// Writability is watched only while a user's queue waits on a full socket:
// watched always, every acknowledgement of every send would wake the loop.
constexpr std::uint32_t kUserEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
constexpr std::uint32_t kUserEventsWhileBlocked = kUserEvents | EPOLLOUT;
// Read in large steps: a flood of short lines costs one call per step.
constexpr std::size_t kReadStep = std::size_t{64} * 1024;
// Below this many users to send to, waking the helpers costs more than it saves.
constexpr std::size_t kUsersWorthHelpers = 64;
// Out of descriptors and out of the reserve too: stop looking for this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

// The poller's tag for the listener; users are tagged with their record.
char listenerTag;

int openReserveFd() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

unsigned sendHelperCount() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 7u); }

}  // namespace

ServerLoop::ServerLoop(std::shared_ptr<TSocketStream> listener, UserRegistry& registry, Console& console)
    : listener_(std::move(listener)),
      registry_(registry),
      console_(console),
      helpers_(sendHelperCount()),
      readScratch_(kReadStep),
      reserveFd_(openReserveFd()) {
  listener_->Socket()->setNonBlocking();
  watchListener(true);
}

ServerLoop::~ServerLoop() {
  if (reserveFd_ >= 0) {
    ::close(reserveFd_);
  }
}

void ServerLoop::runForever() {
  for (;;) {
    runCycle();
  }
}

// The wait comes first so that one call sees what arrived since the last.
void ServerLoop::runCycle() {
  waitStep();
  // The cycle's console lines go out together, before the next wait.
  console_.beginBatch();
  acceptStep();
  turnStep();
  // Under a flood the next cycle is due at once; the lines of the cycles of a
  // short while then go out in one send per user, which is what a send costs
  // most for. The while is as long as the last flush took (at least a floor),
  // so sending never takes more than about half of the loop's time.
  const auto now = std::chrono::steady_clock::now();
  if (!linesDue_ ||
      now - lastFlushEnd_ >= std::max<std::chrono::steady_clock::duration>(kFlushIntervalUnderLoad, lastFlushTook_)) {
    flushStep();
    lastFlushEnd_ = std::chrono::steady_clock::now();
    lastFlushTook_ = lastFlushEnd_ - now;
  }
  reapStep();
  console_.endBatch();
}

void ServerLoop::acceptStep() {
  if (!listenerWatched_) {
    if (std::chrono::steady_clock::now() < acceptPausedUntil_) {
      return;
    }
    watchListener(true);
  }
  if (!listenerReady_) {
    return;  // the wait is the readiness test: nothing is pending
  }
  listenerReady_ = false;
  if (auto stream = TServer::bb_AcceptTCPStream(listener_)) {
    admit(std::move(stream));
  } else if (errno == EMFILE || errno == ENFILE) {
    refusePendingConnection();
  }
}

void ServerLoop::admit(std::shared_ptr<TSocketStream> stream) {
  const auto& socket = stream->Socket();
  socket->setNonBlocking();
  socket->setNoDelay();
  auto user = std::make_shared<TUser>(std::move(stream), nextOrder_++);
  poller_.add(socket->fd(), kUserEvents, user.get());
  user->connection().markReadable();  // the name may be here already
  wantTurn(*user);
  registry_.push_back(std::move(user));
}

// With no descriptor to accept into, a pending connection would keep the
// listener ready and the loop spinning: spend the reserve descriptor on
// taking it and closing it at once.
void ServerLoop::refusePendingConnection() {
  if (reserveFd_ >= 0) {
    ::close(reserveFd_);
    listener_->Socket()->Accept(0);  // taken and, unreferenced, closed
    reserveFd_ = openReserveFd();
  }
  if (reserveFd_ < 0) {
    acceptPausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
    watchListener(false);
  }
}

// While accepting is paused the listener stays ready; unwatched, it cannot
// turn the wait into a spin.
void ServerLoop::watchListener(bool watch) {
  const int fd = listener_->Socket()->fd();
  if (watch) {
    poller_.add(fd, EPOLLIN, &listenerTag);
  } else {
    poller_.remove(fd);
  }
  listenerWatched_ = watch;
}

void ServerLoop::wantTurn(TUser& user) {
  if (!user.inTurnList) {
    user.inTurnList = true;
    turns_.push_back(&user);
  }
}

void ServerLoop::wantFlush(TUser& user) {
  if (!user.inFlushList) {
    user.inFlushList = true;
    flushes_.push_back(&user);
  }
}

// Users with something to do take their turns in registry order; those that
// still have work afterwards stay on the list for the next cycle.
void ServerLoop::turnStep() {
  std::sort(turns_.begin(), turns_.end(), [](const TUser* a, const TUser* b) { return a->order() < b->order(); });
  taking_.clear();
  taking_.swap(turns_);
  for (TUser* user : taking_) {
    user->inTurnList = false;
    if (user->phase() != TUser::Phase::Leaving) {
      takeTurn(*user);
    }
  }
  linesDue_ = false;
  for (TUser* user : taking_) {
    const UserConnection& connection = user->connection();
    if (user->phase() != TUser::Phase::Leaving &&
        (connection.hasWholeLine() || connection.wantsRead() || connection.ended())) {
      wantTurn(*user);
      linesDue_ = linesDue_ || connection.hasWholeLine();
    }
  }
}

void ServerLoop::takeTurn(TUser& user) {
  UserConnection& connection = user.connection();
  if (connection.readIfNeeded(readScratch_) == UserConnection::ReadOutcome::LineTooLong) {
    user.leave(TUser::LeaveReason::LineTooLong);
    anyLeaving_ = true;
    return;
  }
  if (user.phase() == TUser::Phase::Naming) {
    if (!connection.hasWholeLine() && !connection.ended()) {
      return;
    }
    user.takeName(connection.takeLine().value_or(std::string()));
    announce(u"[INFO] User connected: '", user);
  }
  if (auto line = connection.takeLine()) {
    relay(user, *line);
  } else if (connection.ended()) {
    user.leave(TUser::LeaveReason::Disconnected);
    anyLeaving_ = true;
  }
}

void ServerLoop::relay(TUser& sender, const std::string& text) {
  console_.print(sender.name + u": " + textFromLatin1(text));
  std::string wire = sender.relayPrefix();
  wire += text;
  wire += "\r\n";
  for (const auto& user : registry_) {
    if (user->phase() != TUser::Phase::Chatting) {
      continue;
    }
    if (!user->connection().queue(wire)) {
      user->leave(TUser::LeaveReason::OutputQueueFull);
      anyLeaving_ = true;
      continue;
    }
    wantFlush(*user);
  }
}

// Every send of the pass is independent of the others, and on loopback each
// one also runs the receiver's side of TCP: with many users waiting, the
// sends are spread over the helper threads while the loop waits for them.
void ServerLoop::flushStep() {
  taking_.clear();
  taking_.swap(flushes_);
  sending_.clear();
  for (TUser* user : taking_) {
    user->inFlushList = false;
    // A user blocked on a full socket is flushed again on EPOLLOUT.
    if (user->phase() != TUser::Phase::Leaving && user->connection().canFlush()) {
      sending_.push_back(user);
    }
  }
  outcomes_.resize(sending_.size());
  const auto send = [this](std::size_t i) { outcomes_[i] = sending_[i]->connection().flush(); };
  if (sending_.size() >= kUsersWorthHelpers) {
    helpers_.forEach(sending_.size(), send);
  } else {
    for (std::size_t i = 0; i < sending_.size(); ++i) {
      send(i);
    }
  }
  for (std::size_t i = 0; i < sending_.size(); ++i) {
    afterFlush(*sending_[i], outcomes_[i]);
  }
}

void ServerLoop::afterFlush(TUser& user, UserConnection::FlushOutcome outcome) {
  switch (outcome) {
    case UserConnection::FlushOutcome::Done:
      watchWritable(user, false);
      break;
    case UserConnection::FlushOutcome::Blocked:
      watchWritable(user, true);
      break;
    case UserConnection::FlushOutcome::Failed:
      wantTurn(user);  // its buffered lines still get their turns
      break;
  }
}

void ServerLoop::watchWritable(TUser& user, bool watch) {
  if (user.watchingWritable != watch) {
    user.watchingWritable = watch;
    poller_.modify(user.stream->Socket()->fd(), watch ? kUserEventsWhileBlocked : kUserEvents, &user);
  }
}

void ServerLoop::reapStep() {
  if (!anyLeaving_) {
    return;
  }
  anyLeaving_ = false;
  const auto leaving = [](const TUser* user) { return user->phase() == TUser::Phase::Leaving; };
  std::erase_if(turns_, leaving);
  std::erase_if(flushes_, leaving);
  UserRegistry staying;
  staying.reserve(registry_.size());
  for (auto& user : registry_) {
    if (leaving(user.get())) {
      remove(*user);
    } else {
      staying.push_back(std::move(user));
    }
  }
  registry_.swap(staying);
}

void ServerLoop::remove(TUser& user) {
  reportLeaving(user);
  if (user.leaveReason() == TUser::LeaveReason::Disconnected && user.connection().canFlush()) {
    user.connection().flush();  // a half-closed peer may still read its last lines
  }
  poller_.remove(user.stream->Socket()->fd());
  user.stream->Close();
}

void ServerLoop::reportLeaving(const TUser& user) {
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

void ServerLoop::announce(const char16_t* what, const TUser& user) {
  console_.print(what + user.name + u"' (IP: " + dottedIp(user.stream->Socket()->RemoteIp()) + u")");
}

void ServerLoop::waitStep() {
  const int timeoutMs = turns_.empty() ? kMaxWaitMs : 0;
  for (const epoll_event& event : poller_.wait(timeoutMs)) {
    handleEvent(event);
  }
}

void ServerLoop::handleEvent(const epoll_event& event) {
  if (event.data.ptr == &listenerTag) {
    listenerReady_ = true;  // the accept step takes one connection
    return;
  }
  TUser& user = *static_cast<TUser*>(event.data.ptr);
  if (event.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    user.connection().markReadable();
    wantTurn(user);
  }
  if (event.events & EPOLLOUT) {
    user.connection().markWritable();
    if (user.connection().hasOutput()) {
      wantFlush(user);
    }
  }
}

}  // namespace quill
