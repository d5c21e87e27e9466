#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/Loopback.h"
#include "support/LoopbackPeer.h"
#include "support/PressEnter.h"
#include "support/Texts.h"

namespace quill::test {

inline const std::string kBannerEnd = "aviable commands: end ; runserver ; chat\r\n";
inline const std::string kQuestions = "> Serverip: Serverport: Username: ";
inline const std::string kConnecting = "[STATUS] Connecting to server...\r\n";
inline const std::string kConnected = "[STATUS] Connected!\r\n";
inline const std::string kWarning = "[WARNING] Infalid Port number... Reseting to 1234\r\n";

// What the program printed after its banner.
inline std::string dialogue(const std::string& out) {
  const std::size_t at = out.find(kBannerEnd);
  return at == std::string::npos ? out : out.substr(at + kBannerEnd.size());
}

inline std::string afterConnected(const std::string& out) {
  const std::size_t at = out.find(kConnected);
  return at == std::string::npos ? "" : out.substr(at + kConnected.size());
}

// How many chat prompts came before the first line the server sent is no
// matter of the client: it depends on when the bytes arrive.
inline std::string withoutLeadingPrompts(std::string text, const std::string& prompt) {
  while (text.starts_with(prompt)) {
    text.erase(0, prompt.size());
  }
  return text;
}

// The real program as a chat client of a fake server that the test plays.
class ClientSession : public ::testing::Test {
 protected:
  std::string port() const { return std::to_string(listener_.port()); }
  std::string lostLine() const {
    return std::string("[ERROR] Lost connection to: ") + kLoopbackDotted + ":" + port() + "\r\n";
  }

  // Starts the chat and takes the connection; returns at the first prompt.
  void connectAs(const std::string& typedName, const std::string& prompt) {
    const std::size_t from = client.out().size();
    client.write(std::string("chat\n") + kLoopbackDotted + "\n" + port() + "\n" + typedName + "\n");
    server = listener_.accept();
    ASSERT_TRUE(server.has_value()) << client.out();
    ASSERT_TRUE(client.waitForOutput(kConnected + prompt, from)) << client.out();
  }

  bool pressEnterUntil(const std::string& needle, const std::string& prompt) {
    return test::pressEnterUntil(client, needle, prompt);
  }

  ChildProcess client;
  std::optional<LoopbackPeer> server;

 private:
  LoopbackListener listener_;
};

}  // namespace quill::test
