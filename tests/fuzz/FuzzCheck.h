#pragma once

#include <cstdio>
#include <cstdlib>

namespace quill::fuzz {

// A broken property aborts, so libFuzzer keeps the input as a crash artifact
// and the run fails.
inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

}  // namespace quill::fuzz
