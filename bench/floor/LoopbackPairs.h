#pragma once

#include <cstdint>
#include <vector>

#include "platform/UniqueFd.h"

namespace quill::bench {

// N connected loopback TCP pairs, TCP_NODELAY on both ends, as a relay and its
// users would hold them: the sending ends blocking, the receiving ends not.
class LoopbackPairs {
 public:
  explicit LoopbackPairs(std::uint32_t count);

  std::vector<int> senders() const { return descriptors(senders_); }
  std::vector<int> receivers() const { return descriptors(receivers_); }

 private:
  static std::vector<int> descriptors(const std::vector<UniqueFd>& fds);

  std::vector<UniqueFd> senders_;
  std::vector<UniqueFd> receivers_;
};

}  // namespace quill::bench
