#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SharedRunState.h"
#include "platform/UniqueFd.h"

namespace quill::bench {

// One simulated user as its shard sees it: the socket, how far the set-up has
// got with it, and the bytes on their way in and out.
struct ShardUser {
  UniqueFd fd;
  std::uint32_t id = 0;
  bool connecting = false;
  bool open = false;
  bool registered = false;
  bool settled = false;
  bool sender = false;
  std::uint32_t nextSeq = 0;
  std::string partial;  // a line cut by the end of a read
  std::string pending;  // written lines the socket has not taken yet
  std::size_t pendingOffset = 0;
  bool tailPending = false;  // leave mode: the unfinished line is not all written yet

  // The server ended the connection, or a write to it failed: the run counts it.
  void closedByServer(SharedRunState& shared) {
    if (!open) return;
    open = false;
    fd.reset();  // closing drops it from the epoll set
    shared.closed.fetch_add(1);
  }
};

}  // namespace quill::bench
