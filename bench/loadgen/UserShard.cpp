#include "UserShard.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "CheckedFd.h"

namespace quill::bench {

namespace {

constexpr std::uint64_t kWakeTag = ~0ULL;
constexpr std::uint64_t kTimerTag = ~0ULL - 1;
constexpr int kMaxEvents = 256;

LineCodec codecFor(const Options& options) {
  if (options.mode == Mode::Leave) return LineCodec::ofLength(options.tailBytes);
  if (options.lineBytes > 0) return LineCodec::ofLength(options.lineBytes - 2);
  return LineCodec(options.padding);
}

bool isSender(const Options& options, std::uint32_t userId) {
  return options.mode == Mode::AllTalk || (options.mode == Mode::FanOut && userId == 0) ||
         (options.mode == Mode::Leave && userId != 0);
}

}  // namespace

UserShard::UserShard(const Options& options, SharedRunState& shared, std::vector<std::uint32_t> userIds,
                     sockaddr_in server)
    : options_(options),
      shared_(shared),
      codec_(codecFor(options)),
      users_(userIds.size()),
      wakeup_(checkedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd")),
      writer_(options, shared, codec_, stats_),
      reader_(options, shared, codec_, stats_, userIds.size()),
      schedule_(options, shared),
      connector_(options, shared, server, users_, epoll_, writer_) {
  for (std::size_t i = 0; i < userIds.size(); ++i) {
    users_[i].id = userIds[i];
    users_[i].sender = isSender(options, userIds[i]);
  }
  epoll_.add(wakeup_.get(), EPOLLIN, kWakeTag);
  epoll_.add(schedule_.timerFd(), EPOLLIN, kTimerTag);
}

// Makes the eventfd readable, which ends a wait in progress; several wakes before the next read
// merge into one.
void UserShard::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(wakeup_.get(), &one, sizeof one);
}

// Searches by id because a shard's ids need not equal its vector indexes; -1 means that the user
// is not in this shard.
int UserShard::descriptorOf(std::uint32_t userId) const {
  for (const auto& user : users_)
    if (user.id == userId) return user.fd.get();
  return -1;
}

void UserShard::run() {
  // Paced sends should leave on time, not up to 50 us late.
  prctl(PR_SET_TIMERSLACK, 1UL);
  epoll_event events[kMaxEvents];
  for (;;) {
    const Phase phase = shared_.phase.load(std::memory_order_acquire);
    if (phase == Phase::Done) return;
    if (phase == Phase::Connect) connector_.startConnects();
    if (phase >= Phase::Send && !writer_.sending()) startSending();
    if (phase == Phase::Leave && !left_) leaveAll();
    const int n = epoll_.wait(events, kMaxEvents, options_.spin ? 0 : 100);
    for (int i = 0; i < n; ++i) dispatch(events[i].data.u64, events[i].events);
  }
}

void UserShard::dispatch(std::uint64_t tag, std::uint32_t events) {
  if (tag == kWakeTag) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto ignored = ::read(wakeup_.get(), &count, sizeof count);
    return;
  }
  if (tag == kTimerTag) {
    schedule_.drainTimer();
    sendDueLines();
    return;
  }
  ShardUser& user = users_[tag];
  if (user.connecting) {
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) connector_.finishConnect(tag);
    if (!user.open) return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) reader_.readAll(tag, user);
  if ((events & EPOLLOUT) && user.open) writer_.flush(user);
}

// Floods start writing at once, paced senders at their first due time, and
// leavers write their tails.
void UserShard::startSending() {
  writer_.startSending();
  const bool paced = options_.rate > 0;
  for (std::size_t i = 0; i < users_.size(); ++i) {
    ShardUser& user = users_[i];
    if (!user.sender || !user.open || options_.linesPerSender() == 0) continue;
    if (options_.mode == Mode::Leave) {
      writer_.appendTail(user);
      writer_.flush(user);
      continue;
    }
    if (!paced) {
      writer_.flush(user);
      continue;
    }
    schedule_.add(i, user.id, 0);
  }
  schedule_.armForNext();
}

void UserShard::sendDueLines() {
  while (const auto index = schedule_.popDue()) {
    ShardUser& user = users_[*index];
    if (!user.open) continue;
    writer_.appendLine(user);
    writer_.flush(user);
    if (user.nextSeq < options_.lines) schedule_.add(*index, user.id, user.nextSeq);
  }
  schedule_.armForNext();
}

// Every leaver closes in one sweep. Whatever was relayed to it is read first:
// closing a socket with unread bytes would send a reset instead of an end.
void UserShard::leaveAll() {
  left_ = true;
  for (std::size_t i = 0; i < users_.size(); ++i) {
    ShardUser& user = users_[i];
    if (!user.sender || !user.open) continue;
    reader_.readAll(i, user);
    if (!user.open) continue;
    user.open = false;
    user.fd.reset();
    shared_.left.fetch_add(1);
  }
}

}  // namespace quill::bench
