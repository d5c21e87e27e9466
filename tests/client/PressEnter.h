#pragma once

#include <chrono>
#include <string>

#include "support/ChildProcess.h"
#include "support/Deadline.h"

namespace quill::test {

// Presses Enter at each chat prompt of a running client, one cycle at a time,
// so that it shows the lines waiting for it, until its output holds `needle`.
inline bool pressEnterUntil(ChildProcess& client, const std::string& needle, const std::string& prompt,
                            Deadline deadline = Deadline()) {
  const auto shown = [&] { return client.out().find(needle) != std::string::npos; };
  while (!shown() && !deadline.passed()) {
    const std::size_t prompts = countOf(client.out(), prompt);
    client.write("\n");
    while (countOf(client.out(), prompt) == prompts && !shown() && !deadline.passed()) {
      client.waitForOutput(needle, 0, Deadline(std::chrono::milliseconds(50)));
    }
  }
  return shown();
}

}  // namespace quill::test
