#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/ServerProcess.h"

namespace quill::test {

// A fixture with the real server running on a free port.
class RunningServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.started()) << server.console(); }

  // A user that has connected and been announced.
  std::unique_ptr<ChatPeer> join(const std::string& name) {
    auto user = std::make_unique<ChatPeer>(server.port(), name);
    EXPECT_TRUE(user->connected());
    EXPECT_TRUE(server.waitForConsoleLine(connectedLine(name))) << server.console();
    return user;
  }

  ServerProcess server;
};

}  // namespace quill::test
