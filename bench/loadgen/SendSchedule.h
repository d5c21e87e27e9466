#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <vector>

#include "Options.h"
#include "SharedRunState.h"
#include "platform/UniqueFd.h"

namespace quill::bench {

// When each paced sender of a shard sends its next line: a queue of due
// times and one timer descriptor armed for the earliest.
class SendSchedule {
 public:
  SendSchedule(const Options& options, const SharedRunState& shared);

  // For the shard's epoll set; readable when the earliest line is due.
  int timerFd() const { return timer_.get(); }
  void drainTimer() const;

  // Schedules line `seq` of the user at `index` (its id is `userId`).
  void add(std::size_t index, std::uint32_t userId, std::uint32_t seq);
  // The index of a user whose line is due by now, removed from the queue.
  std::optional<std::size_t> popDue();
  void armForNext() const;

 private:
  struct Due {
    std::uint64_t atNs;
    std::size_t user;
    bool operator>(const Due& other) const { return atNs > other.atNs; }
  };

  std::uint64_t dueNs(std::uint32_t userId, std::uint32_t seq) const;
  void armTimer(std::uint64_t atNs) const;

  const Options& options_;
  const SharedRunState& shared_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> queue_;
  UniqueFd timer_;
};

}  // namespace quill::bench
