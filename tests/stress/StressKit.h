#pragma once

#include <condition_variable>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/DeliveryLedger.h"
#include "support/RelayReader.h"
#include "support/ServerProcess.h"

namespace quill::test {

// Memory bounds are about what the server keeps. The sanitizer build holds
// freed memory back on purpose (its quarantine), which would read as growth,
// so the server runs without it there; other builds ignore the variable.
inline ChildProcess::Options withoutAllocatorQuarantine() {
  ChildProcess::Options options;
  options.shellPrefix = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:quarantine_size_mb=0\";";
  return options;
}

// Threads whose work is bounded in count and time; joined at scope end.
using ThreadGroup = std::vector<std::jthread>;

// A count that some threads raise and others wait on.
class Progress {
 public:
  void advance() {
    {
      const std::scoped_lock lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }

  bool waitAtLeast(std::size_t count, Deadline deadline = Deadline()) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(deadline.remainingMs()), [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

// Users that have connected and sent their names (not yet announced).
inline std::vector<std::unique_ptr<ChatPeer>> connectAll(std::uint16_t port, const std::vector<std::string>& names,
                                                         int receiveBufferBytes = 0) {
  std::vector<std::unique_ptr<ChatPeer>> users;
  for (const std::string& name : names) {
    users.push_back(std::make_unique<ChatPeer>(port, name, receiveBufferBytes));
  }
  return users;
}

// Connects everyone at once: the threads start together and share the names.
inline std::vector<std::unique_ptr<ChatPeer>> connectAtOnce(std::uint16_t port, const std::vector<std::string>& names,
                                                            std::size_t threadCount) {
  std::vector<std::unique_ptr<ChatPeer>> users(names.size());
  std::latch start(static_cast<std::ptrdiff_t>(threadCount));
  ThreadGroup threads;
  for (std::size_t t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t i = t; i < names.size(); i += threadCount) {
        users[i] = std::make_unique<ChatPeer>(port, names[i]);
      }
    });
  }
  return users;
}

// Whether the console shows lineOf(NAME), e.g. connectedLine, for every name.
inline bool consoleShowsEach(ServerProcess& server, std::string (*lineOf)(const std::string&),
                             const std::vector<std::string>& names, Deadline deadline = Deadline()) {
  for (const std::string& name : names) {
    if (!server.waitForConsoleLine(lineOf(name), deadline)) {
      return false;
    }
  }
  return true;
}

inline std::vector<RelayReader> readersOf(const std::vector<std::unique_ptr<ChatPeer>>& users) {
  std::vector<RelayReader> readers;
  for (const auto& user : users) {
    readers.emplace_back(user->raw().fd());
  }
  return readers;
}

// A goal: at least `count` lines from each of `senders`.
inline RelayReader::Goal linesFromEach(std::vector<std::string> senders, std::size_t count) {
  return [senders = std::move(senders), count](const ReceivedLog& log) {
    for (const std::string& sender : senders) {
      if (log.from(sender).size() < count) {
        return false;
      }
    }
    return true;
  };
}

// A goal: the latest line sent by each of `senders`, if any, has arrived.
inline RelayReader::Goal latestLineFromEach(const DeliveryLedger& ledger, std::vector<std::string> senders) {
  return [&ledger, senders = std::move(senders)](const ReceivedLog& log) {
    for (const std::string& sender : senders) {
      const std::size_t sent = ledger.sentBy(sender);
      const auto& got = log.from(sender);
      if (sent > 0 && (got.empty() || got.back() + 1 < sent)) {
        return false;
      }
    }
    return true;
  };
}

inline std::size_t sentByAll(const DeliveryLedger& ledger, const std::vector<std::string>& senders) {
  std::size_t sent = 0;
  for (const std::string& sender : senders) {
    sent += ledger.sentBy(sender);
  }
  return sent;
}

template <typename T>
std::vector<T> concat(std::vector<T> first, const std::vector<T>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace quill::test
