#pragma once

#include "LineCodec.h"
#include "Options.h"
#include "ShardStats.h"
#include "ShardUser.h"
#include "SharedRunState.h"

namespace quill::bench {

// Puts a user's lines on its socket: the name line, a flood's batches, a
// paced line at a time, the leave mode's unfinished tail. What the socket does
// not take waits in the user's pending bytes for the next EPOLLOUT.
class UserWriter {
 public:
  UserWriter(const Options& options, SharedRunState& shared, const LineCodec& codec, ShardStats& stats);

  // From here on a flooding sender refills its pending bytes as the socket drains.
  void startSending() { sending_ = true; }
  bool sending() const { return sending_; }

  void flush(ShardUser& user);
  void appendLine(ShardUser& user);
  void appendTail(ShardUser& user);

 private:
  void appendBatch(ShardUser& user);

  const Options& options_;
  SharedRunState& shared_;
  const LineCodec& codec_;
  ShardStats& stats_;
  bool sending_ = false;
};

}  // namespace quill::bench
