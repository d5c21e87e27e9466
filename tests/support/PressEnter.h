#pragma once

#include <chrono>
#include <string>

#include "support/ChildProcess.h"
#include "support/Deadline.h"

namespace quill::test {

// Answers each chat prompt of a running client with the line `typed`, one
// cycle at a time, so that it shows the lines waiting for it, until its output
// holds `needle`.
inline bool typeAtEachPromptUntil(ChildProcess& client, const std::string& needle, const std::string& prompt,
                                  const std::string& typed, Deadline deadline = Deadline()) {
  const auto shown = [&] { return client.out().find(needle) != std::string::npos; };
  while (!shown() && !deadline.passed()) {
    const std::size_t prompts = countOf(client.out(), prompt);
    client.write(typed + "\n");
    while (countOf(client.out(), prompt) == prompts && !shown() && !deadline.passed()) {
      client.waitForOutput(needle, 0, Deadline(std::chrono::milliseconds(50)));
    }
  }
  return shown();
}

// The same with Enter alone, which sends nothing.
inline bool pressEnterUntil(ChildProcess& client, const std::string& needle, const std::string& prompt,
                            Deadline deadline = Deadline()) {
  return typeAtEachPromptUntil(client, needle, prompt, "", deadline);
}

}  // namespace quill::test
