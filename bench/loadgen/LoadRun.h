#pragma once

#include <optional>

#include "Options.h"
#include "Report.h"
#include "ServerProcess.h"
#include "ShardPool.h"
#include "SharedRunState.h"

namespace quill::bench {

// One bounded load run: connect everyone, make sure the server has registered
// everyone, send, collect, report. Every wait ends by the overall deadline.
class LoadRun {
 public:
  explicit LoadRun(Options options);
  LoadRun(const LoadRun&) = delete;
  LoadRun& operator=(const LoadRun&) = delete;

  // Call once per object: startShards appends to shards_ and nothing empties it again.
  Report execute();

 private:
  Options options_;
  SharedRunState shared_;
  ShardPool shards_{shared_};
  std::optional<ServerProcess> server_;
};

}  // namespace quill::bench
