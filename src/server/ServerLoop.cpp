#include "server/ServerLoop.h"

#include <algorithm>
#include <thread>

#include "platform/Console.h"
#include "platform/TSocket.h"
#include "platform/TSocketStream.h"

// Build with -DQUILL_SEND_HELPERS=0 to send from the loop's thread alone.
#ifndef QUILL_SEND_HELPERS
#define QUILL_SEND_HELPERS 1
#endif

namespace quill {

namespace {

// Writability is watched only while a user waits on a full socket: watched
// always, every acknowledgement of every send would wake the loop.
constexpr std::uint32_t kUserEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
constexpr std::uint32_t kUserEventsWhileBlocked = kUserEvents | EPOLLOUT;
// Read in large steps: a flood of short lines costs one call per step.
constexpr std::size_t kReadStep = std::size_t{64} * 1024;
// On loopback a send also runs the receiver's side of TCP, so sends scale
// with cores: half of them help, the other half is left to the peers. Every
// helper is woken for every large flush, so a big machine still gets no more
// than this many (eight threads with the loop's own).
constexpr unsigned kMaxSendHelpers = 7;
constexpr bool kSendHelpers = QUILL_SEND_HELPERS != 0;

unsigned sendHelperCount() {
  if constexpr (!kSendHelpers) {
    return 0;
  }
  return std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxSendHelpers);
}

int millisecondsUntil(ServerLoop::Clock::time_point due, ServerLoop::Clock::time_point now) {
  if (due <= now) {
    return 0;
  }
  // Rounded up: waking a little early would only cost another wait.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::min<long long>(left, ServerLoop::kMaxWaitMs));
}

}  // namespace

ServerLoop::ServerLoop(std::shared_ptr<TSocketStream> listener, UserRegistry& registry, Console& console,
                       StallClock stallClock)
    : room_(registry, console),
      console_(console),
      stallClock_(std::move(stallClock)),
      gate_(std::move(listener), poller_),
      delivery_(sendHelperCount()),
      readScratch_(kReadStep) {}

void ServerLoop::runForever() {
  for (;;) {
    runCycle();
  }
}

// The wait comes first so that one call sees what arrived since the last.
void ServerLoop::runCycle(int longestWaitMs) {
  waitStep(longestWaitMs);
  // The cycle's console lines go out together, before the next wait.
  console_.beginBatch();
  acceptStep();
  room_.takeTurns(readScratch_, stallClock_());
  // Under a flood the next cycle is due at once; the lines of the cycles of a
  // short while then go out in one send per user, which is what a send costs
  // most for. The while is as long as the last flush took (at least a floor),
  // so sending never takes more than about half of the loop's time.
  const auto now = Clock::now();
  if (flushDue() && (!room_.linesWaiting() ||
                     now - lastFlushEnd_ >= std::max<Clock::duration>(kFlushIntervalUnderLoad, lastFlushTook_))) {
    flushStep();
    lastFlushEnd_ = Clock::now();
    lastFlushTook_ = lastFlushEnd_ - now;
  }
  reapStep();
  console_.endBatch();
}

void ServerLoop::acceptStep() {
  if (auto stream = gate_.take()) {
    admit(std::move(stream));
  }
}

void ServerLoop::admit(std::shared_ptr<TSocketStream> stream) {
  const auto& socket = stream->Socket();
  socket->setNonBlocking();
  socket->setNoDelay();
  auto user = std::make_shared<TUser>(std::move(stream), nextOrder_++);
  if (!poller_.add(socket->fd(), kUserEvents, user.get())) {
    return;  // unwatched it would never be served: closed as it goes
  }
  room_.add(std::move(user));
}

bool ServerLoop::flushDue() const {
  return room_.logEnd() != flushedEnd_ || writableAgain_ || (nextDrop_ && stallClock_() >= *nextDrop_);
}

void ServerLoop::flushStep() {
  const auto now = stallClock_();
  delivery_.flush(room_, now, [this](TUser& user, UserConnection::SendOutcome outcome) { afterSend(user, outcome); });
  nextDrop_ = delivery_.judge(room_, now);
  flushedEnd_ = room_.logEnd();
  writableAgain_ = false;
  releaseDue_ = true;
}

void ServerLoop::afterSend(TUser& user, UserConnection::SendOutcome outcome) {
  watchWritable(user, outcome == UserConnection::SendOutcome::Blocked);
}

void ServerLoop::watchWritable(TUser& user, bool watch) {
  if (user.watchingWritable == watch) {
    return;
  }
  user.watchingWritable = watch;
  if (!poller_.modify(user.stream->Socket()->fd(), watch ? kUserEventsWhileBlocked : kUserEvents, &user)) {
    // Without its events it can be neither sent to nor read from.
    user.connection().stopReceiving();
    room_.drop(user, TUser::LeaveReason::Disconnected);
  }
}

void ServerLoop::reapStep() {
  if (room_.anyLeaving()) {
    room_.reap([this](TUser& user) { remove(user); });
    releaseDue_ = true;
  }
  if (releaseDue_) {
    LogDelivery::releaseRead(room_);
    releaseDue_ = false;
  }
}

void ServerLoop::remove(TUser& user) {
  UserConnection& connection = user.connection();
  if (user.leaveReason() == TUser::LeaveReason::Disconnected && connection.canSend(room_.log())) {
    // A half-closed peer may still read its last lines.
    connection.send(*user.stream->Socket(), room_.log(), stallClock_());
  }
  connection.stopReceiving();
  poller_.remove(user.stream->Socket()->fd());
  user.stream->Close();
}

int ServerLoop::nextWaitMs() const {
  if (room_.turnsDue() || room_.anyLeaving()) {
    return 0;
  }
  int timeoutMs = -1;  // nothing is due: sleep until a socket wakes the loop
  const auto consider = [&](const std::optional<Clock::time_point>& due, Clock::time_point now) {
    if (due) {
      const int ms = millisecondsUntil(*due, now);
      timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
    }
  };
  consider(nextDrop_, stallClock_());
  consider(gate_.pausedUntil(), Clock::now());
  return timeoutMs;
}

void ServerLoop::waitStep(int longestWaitMs) {
  int waitMs = nextWaitMs();
  if (longestWaitMs >= 0 && (waitMs < 0 || waitMs > longestWaitMs)) {
    waitMs = longestWaitMs;
  }
  for (const epoll_event& event : poller_.wait(waitMs)) {
    handleEvent(event);
  }
}

void ServerLoop::handleEvent(const epoll_event& event) {
  if (event.data.ptr == gate_.tag()) {
    gate_.markReady();  // the accept step takes one connection
    return;
  }
  TUser& user = *static_cast<TUser*>(event.data.ptr);
  if (event.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
    user.connection().markReadable();
    room_.wantTurn(user);
  }
  if (event.events & EPOLLOUT) {
    user.connection().markWritable();
    writableAgain_ = true;
  }
}

}  // namespace quill
