#include "UserShard.h"

#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "Clock.h"

namespace quill::bench {

namespace {

constexpr std::uint64_t kWakeTag = ~0ULL;
constexpr std::uint64_t kTimerTag = ~0ULL - 1;
constexpr std::size_t kReadBufferBytes = std::size_t{256} * 1024;
constexpr std::size_t kFloodBatchLines = 32;
// A relayed line may be a whole 64 KiB line plus its sender's name.
constexpr std::size_t kMaxPartialBytes = std::size_t{128} * 1024;
constexpr int kMaxEvents = 256;

UniqueFd checked(int fd, const char* what) {
  if (fd < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  return UniqueFd(fd);
}

void addToEpoll(int epoll, int fd, std::uint32_t events, std::uint64_t tag) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev) != 0)
    throw std::runtime_error("epoll_ctl: " + std::string(std::strerror(errno)));
}

LineCodec codecFor(const Options& options) {
  if (options.mode == Mode::Leave) return LineCodec::ofLength(options.tailBytes);
  if (options.lineBytes > 0) return LineCodec::ofLength(options.lineBytes - 2);
  return LineCodec(options.padding);
}

}  // namespace

UserShard::UserShard(const Options& options, SharedRunState& shared, std::vector<std::uint32_t> userIds,
                     sockaddr_in server)
    : options_(options),
      shared_(shared),
      codec_(codecFor(options)),
      server_(server),
      users_(userIds.size()),
      senderSlots_(options.mode == Mode::FanOut || options.mode == Mode::Idle ? 1 : options.users),
      readBuffer_(kReadBufferBytes),
      epoll_(checked(epoll_create1(EPOLL_CLOEXEC), "epoll_create1")),
      wakeup_(checked(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), "eventfd")),
      timer_(checked(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create")) {
  for (std::size_t i = 0; i < userIds.size(); ++i) {
    users_[i].id = userIds[i];
    users_[i].sender = options.mode == Mode::AllTalk || (options.mode == Mode::FanOut && userIds[i] == 0) ||
                       (options.mode == Mode::Leave && userIds[i] != 0);
  }
  lastSeqPlusOne_.assign(users_.size() * senderSlots_, 0);
  addToEpoll(epoll_.get(), wakeup_.get(), EPOLLIN, kWakeTag);
  addToEpoll(epoll_.get(), timer_.get(), EPOLLIN, kTimerTag);
}

void UserShard::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(wakeup_.get(), &one, sizeof one);
}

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
    if (phase == Phase::Connect) startConnects();
    if (phase >= Phase::Send && !sending_) startSending();
    if (phase == Phase::Leave && !left_) leaveAll();
    const int n = epoll_wait(epoll_.get(), events, kMaxEvents, options_.spin ? 0 : 100);
    for (int i = 0; i < n; ++i) dispatch(events[i].data.u64, events[i].events);
  }
}

// ---- connecting ----

void UserShard::startConnects() {
  const std::uint32_t allowance = shared_.connectAllowance.load(std::memory_order_acquire);
  while (connectsInFlight_ < options_.connectsInFlight && nextToConnect_ < users_.size() &&
         users_[nextToConnect_].id < allowance)
    connectUser(nextToConnect_++);
}

void UserShard::connectUser(std::size_t index) {
  User& user = users_[index];
  user.fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!user.fd.valid()) {
    shared_.connectFailed.fetch_add(1);
    return;
  }
  const int on = 1;
  setsockopt(user.fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int rc = ::connect(user.fd.get(), reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
  if (rc != 0 && errno != EINPROGRESS) {
    user.fd.reset();
    shared_.connectFailed.fetch_add(1);
    return;
  }
  user.connecting = true;
  ++connectsInFlight_;
  watch(index, user);
}

void UserShard::watch(std::size_t index, User& user) {
  addToEpoll(epoll_.get(), user.fd.get(), EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, index);
}

void UserShard::finishConnect(std::size_t index) {
  User& user = users_[index];
  user.connecting = false;
  --connectsInFlight_;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(user.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    user.fd.reset();
    shared_.connectFailed.fetch_add(1);
  } else {
    user.open = true;
    // The first line is the user's name.
    char name[16] = {'u'};
    char* end = std::to_chars(name + 1, name + sizeof name - 2, user.id).ptr;
    *end++ = '\r';
    *end++ = '\n';
    user.pending.assign(name, end);
    flush(user);
    shared_.connected.fetch_add(1);
  }
  startConnects();
}

void UserShard::closeUser(User& user) {
  if (!user.open) return;
  user.open = false;
  user.fd.reset();  // closing drops it from the epoll set
  shared_.closed.fetch_add(1);
}

// ---- reading ----

void UserShard::dispatch(std::uint64_t tag, std::uint32_t events) {
  if (tag == kWakeTag) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto ignored = ::read(wakeup_.get(), &count, sizeof count);
    return;
  }
  if (tag == kTimerTag) {
    std::uint64_t expirations = 0;
    [[maybe_unused]] auto ignored = ::read(timer_.get(), &expirations, sizeof expirations);
    sendDueLines();
    return;
  }
  User& user = users_[tag];
  if (user.connecting) {
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) finishConnect(tag);
    if (!user.open) return;
  }
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readAll(tag);
  if ((events & EPOLLOUT) && user.open) flush(user);
}

void UserShard::readAll(std::size_t index) {
  User& user = users_[index];
  const std::uint64_t receivedBefore = stats_.received;
  while (user.open) {
    const ssize_t got = ::recv(user.fd.get(), readBuffer_.data(), readBuffer_.size(), 0);
    if (got > 0) {
      consume(index, readBuffer_.data(), static_cast<std::size_t>(got), monotonicNs());
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      closeUser(user);
    } else if (errno == EAGAIN) {
      break;
    }
  }
  if (stats_.received != receivedBefore) shared_.delivered.fetch_add(stats_.received - receivedBefore);
}

// Lines end at LF; a line cut by the end of one read waits in `partial`.
void UserShard::consume(std::size_t index, const char* data, std::size_t size, std::uint64_t nowNs) {
  const char* p = data;
  const char* end = data + size;
  std::string& partial = users_[index].partial;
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
    handleLine(index, partial, nowNs);
    partial.clear();
    p = lf + 1;
  }
  while (p < end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!lf) break;
    handleLine(index, std::string_view(p, static_cast<std::size_t>(lf - p)), nowNs);
    p = lf + 1;
  }
  if (p < end) partial.assign(p, end);
}

void UserShard::handleLine(std::size_t index, std::string_view line, std::uint64_t nowNs) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const ParsedLine parsed = codec_.parse(line);
  switch (parsed.kind) {
    case LineKind::Data:
      handleData(index, parsed, nowNs);
      break;
    case LineKind::Probe:
      handleProbe(users_[index], parsed);
      break;
    case LineKind::Foreign:
      ++stats_.foreign;
      break;
    case LineKind::Corrupted:
      ++stats_.corrupted;
      break;
  }
}

void UserShard::handleData(std::size_t index, const ParsedLine& parsed, std::uint64_t nowNs) {
  const bool fanOut = options_.mode == Mode::FanOut;
  if ((fanOut && parsed.sender != 0) || parsed.sender >= options_.users || parsed.seq >= options_.linesPerSender()) {
    ++stats_.corrupted;
    return;
  }
  if (options_.echo == Echo::OthersOnly && parsed.sender == users_[index].id) {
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

void UserShard::handleProbe(User& user, const ParsedLine& parsed) {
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

// ---- sending ----

void UserShard::startSending() {
  sending_ = true;
  const bool paced = options_.rate > 0;
  for (std::size_t i = 0; i < users_.size(); ++i) {
    User& user = users_[i];
    if (!user.sender || !user.open || options_.linesPerSender() == 0) continue;
    if (options_.mode == Mode::Leave) {
      appendTail(user);
      flush(user);
      continue;
    }
    if (!paced) {
      flush(user);
      continue;
    }
    schedule_.push({dueNs(user.id, 0), i});
  }
  if (!schedule_.empty()) armTimer(schedule_.top().atNs);
}

// Writes what the socket takes; when flooding, refills from the next lines.
void UserShard::flush(User& user) {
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
      closeUser(user);
      return;
    }
  }
}

void UserShard::appendBatch(User& user) {
  const std::size_t count = std::min<std::size_t>(kFloodBatchLines, options_.lines - user.nextSeq);
  const std::size_t start = user.pending.size();
  user.pending.resize(start + count * codec_.maxLineBytes());
  char* out = user.pending.data() + start;
  const std::uint64_t now = monotonicNs();
  for (std::size_t i = 0; i < count; ++i) out += codec_.encodeData(out, user.id, user.nextSeq++, now);
  user.pending.resize(static_cast<std::size_t>(out - user.pending.data()));
  stats_.linesSent += count;
}

// Due times count from the start, not from the last send, so late wake-ups do not drift the rate;
// senders start spread over one period so the server sees a steady stream, not bursts
// (unless aligned: then the bursts are the point).
std::uint64_t UserShard::dueNs(std::uint32_t userId, std::uint32_t seq) const {
  const double periodNs = 1e9 / options_.rate;
  const double offset = options_.aligned ? 0.0 : periodNs * userId / options_.senderCount();
  return shared_.sendStartNs.load() + static_cast<std::uint64_t>(offset + periodNs * seq);
}

void UserShard::appendLine(User& user) {
  const std::size_t start = user.pending.size();
  user.pending.resize(start + codec_.maxLineBytes());
  const std::size_t length = codec_.encodeData(user.pending.data() + start, user.id, user.nextSeq++, monotonicNs());
  user.pending.resize(start + length);
  ++stats_.linesSent;
}

// The tail is a data line without its line end, so only the server's handling
// of the leave can turn it into a line.
void UserShard::appendTail(User& user) {
  user.pending.resize(codec_.maxLineBytes());
  const std::size_t length = codec_.encodeData(user.pending.data(), user.id, user.nextSeq++, monotonicNs());
  user.pending.resize(length - 2);  // without CR LF
  user.tailPending = true;
  ++stats_.linesSent;
}

// Every leaver closes in one sweep. Whatever was relayed to it is read first:
// closing a socket with unread bytes would send a reset instead of an end.
void UserShard::leaveAll() {
  left_ = true;
  for (std::size_t i = 0; i < users_.size(); ++i) {
    User& user = users_[i];
    if (!user.sender || !user.open) continue;
    readAll(i);
    if (!user.open) continue;
    user.open = false;
    user.fd.reset();
    shared_.left.fetch_add(1);
  }
}

void UserShard::sendDueLines() {
  while (!schedule_.empty() && schedule_.top().atNs <= monotonicNs()) {
    const Due due = schedule_.top();
    schedule_.pop();
    User& user = users_[due.user];
    if (!user.open) continue;
    appendLine(user);
    flush(user);
    if (user.nextSeq < options_.lines) schedule_.push({dueNs(user.id, user.nextSeq), due.user});
  }
  if (!schedule_.empty()) armTimer(schedule_.top().atNs);
}

void UserShard::armTimer(std::uint64_t atNs) const {
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(atNs / 1'000'000'000ULL);
  spec.it_value.tv_nsec = static_cast<long>(atNs % 1'000'000'000ULL);
  if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;  // zero would disarm
  timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

}  // namespace quill::bench
