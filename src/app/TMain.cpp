#include "app/TMain.h"

#include <array>

#include "client/TClient.h"
#include "platform/Console.h"
#include "server/TServer.h"

namespace quill {

namespace {

constexpr auto kBanner = std::to_array<TextView>({
    u"Quillbrook",
    u"",
    u"Copyright \u00A9 2011 The Quillbrook developers",
    u"Website: https://quillbrook.example",
    u"",
    u"V.0.01",
    u"Build 10",
    u"13.04.2011",
    u"22:10",
    u"",
    u"aviable commands: end ; runserver ; chat",
});

}  // namespace

Command commandFor(TextView line) {
  const Text command = lowerAscii(line);
  if (command == u"end") {
    return Command::End;
  }
  if (command == u"runserver") {
    return Command::RunServer;
  }
  if (command == u"chat") {
    return Command::Chat;
  }
  // An empty or unknown line ends up here, and the menu simply prompts again.
  return Command::None;
}

TMain::TMain(Console& console) : console_(console) {
  printBanner();
  menu();
}

void TMain::printBanner() {
  for (const TextView line : kBanner) {
    console_.print(line);
  }
}

int TMain::menu() {
  for (;;) {
    switch (commandFor(console_.prompt(u"> "))) {
      case Command::End:
        return 0;
      case Command::RunServer:
        // The unnamed object is destroyed at the end of this statement, before the next prompt.
        TServer{console_};
        break;
      case Command::Chat:
        TClient{console_};
        break;
      case Command::None:
        break;
    }
  }
}

}  // namespace quill
