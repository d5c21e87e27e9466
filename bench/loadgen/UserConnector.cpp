#include "UserConnector.h"

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>

namespace quill::bench {

UserConnector::UserConnector(const Options& options, SharedRunState& shared, sockaddr_in server,
                             std::vector<ShardUser>& users, const EpollSet& epoll, UserWriter& writer)
    : options_(options), shared_(shared), server_(server), users_(users), epoll_(epoll), writer_(writer) {}

void UserConnector::startConnects() {
  const std::uint32_t allowance = shared_.connectAllowance.load(std::memory_order_acquire);
  while (connectsInFlight_ < options_.connectsInFlight && nextToConnect_ < users_.size() &&
         users_[nextToConnect_].id < allowance)
    connectUser(nextToConnect_++);
}

void UserConnector::connectUser(std::size_t index) {
  ShardUser& user = users_[index];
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
  epoll_.add(user.fd.get(), EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, index);
}

void UserConnector::finishConnect(std::size_t index) {
  ShardUser& user = users_[index];
  user.connecting = false;
  --connectsInFlight_;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(user.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    user.fd.reset();
    shared_.connectFailed.fetch_add(1);
  } else {
    user.open = true;
    sendName(user);
    shared_.connected.fetch_add(1);
  }
  startConnects();
}

// The first line is the user's name.
void UserConnector::sendName(ShardUser& user) {
  char name[16] = {'u'};
  char* end = std::to_chars(name + 1, name + sizeof name - 2, user.id).ptr;
  *end++ = '\r';
  *end++ = '\n';
  user.pending.assign(name, end);
  writer_.flush(user);
}

}  // namespace quill::bench
