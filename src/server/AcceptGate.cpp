#include "server/AcceptGate.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"

namespace quill {

namespace {

// Out of descriptors and out of the reserve too: stop looking for this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

UniqueFd openReserveFd() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

}  // namespace

AcceptGate::AcceptGate(std::shared_ptr<TSocketStream> listener, Poller& poller)
    : listener_(std::move(listener)), poller_(poller), reserveFd_(openReserveFd()) {
  listener_->Socket()->setNonBlocking();
  watch(true);
}

std::shared_ptr<TSocketStream> AcceptGate::take() {
  if (pausedUntil_) {
    if (Clock::now() < *pausedUntil_) {
      return nullptr;
    }
    pausedUntil_.reset();
    watch(true);
  }
  if (!ready_) {
    return nullptr;  // the wait is the readiness test: nothing is pending
  }
  ready_ = false;
  auto [socket, error] = listener_->Socket()->acceptPending();
  if (socket) {
    return TSocketStream::Create(std::move(socket), true);
  }
  if (error == EMFILE || error == ENFILE) {
    refusePendingConnection();
  }
  return nullptr;
}

// With no descriptor to accept into, a pending connection would keep the
// listener ready and the loop spinning: spend the reserve descriptor on
// taking it and closing it at once.
void AcceptGate::refusePendingConnection() {
  if (reserveFd_.valid()) {
    reserveFd_.reset();
    listener_->Socket()->acceptPending();  // taken and, unreferenced, closed
    reserveFd_ = openReserveFd();
  }
  if (!reserveFd_.valid()) {
    pausedUntil_ = Clock::now() + kAcceptPause;
    watch(false);
  }
}

// While accepting is paused the listener stays ready; unwatched, it cannot
// turn the wait into a spin.
void AcceptGate::watch(bool watch) {
  const int fd = listener_->Socket()->fd();
  if (!watch) {
    poller_.remove(fd);
    watched_ = false;
    return;
  }
  watched_ = poller_.add(fd, EPOLLIN, tag());
  if (!watched_) {
    pausedUntil_ = Clock::now() + kAcceptPause;  // try again later
  }
}

}  // namespace quill
