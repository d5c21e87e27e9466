#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "LineCodec.h"
#include "Options.h"
#include "ShardStats.h"
#include "ShardUser.h"
#include "SharedRunState.h"

namespace quill::bench {

// Reads what the relay sends a shard's users and checks each line where it
// arrives: intact, in order, from a sender that exists. Probes mark a user
// registered and settled for the set-up.
class DeliveryReader {
 public:
  DeliveryReader(const Options& options, SharedRunState& shared, const LineCodec& codec, ShardStats& stats,
                 std::size_t users);

  // Reads until the socket would block or the user is closed; `index` is the
  // user's place in its shard.
  void readAll(std::size_t index, ShardUser& user);

 private:
  void consume(std::size_t index, ShardUser& user, const char* data, std::size_t size, std::uint64_t nowNs);
  void handleLine(std::size_t index, ShardUser& user, std::string_view line, std::uint64_t nowNs);
  void handleData(std::size_t index, const ShardUser& user, const ParsedLine& parsed, std::uint64_t nowNs);
  void handleProbe(ShardUser& user, const ParsedLine& parsed);

  const Options& options_;
  SharedRunState& shared_;
  const LineCodec& codec_;
  ShardStats& stats_;
  std::uint32_t senderSlots_;
  std::vector<std::uint32_t> lastSeqPlusOne_;  // [user * senderSlots_ + sender]
  std::vector<char> readBuffer_;
};

}  // namespace quill::bench
