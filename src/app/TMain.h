#pragma once

#include "platform/Text.h"

namespace quill {

class Console;

// The console front end: the banner, then the command menu.
class TMain {
 public:
  explicit TMain(Console& console);

  // Prompts for commands until "end"; returns 0.
  int menu();

 private:
  void printBanner();

  Console& console_;
};

enum class Command { End, RunServer, Chat, None };

// The command a typed line selects: A to Z lowered, then an exact match.
Command commandFor(TextView line);

}  // namespace quill
