/*
 * Drives a server in a process of its own over loopback TCP and checks both ends of a relay: the
 * bytes users get back and the text on the console. Users read their lines strictly in order, so a
 * test has to take a sender's own echo before it can see the next line. Console output arrives
 * separately from the sockets, so most checks of it wait for a line rather than look once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/ControlCases.h"
#include "support/RunningServer.h"

namespace quill::test {
namespace {

class Server : public RunningServer {};

// The console is searched once, without waiting, so this relies on join returning only after the
// announcement was printed.
TEST_F(Server, AnnouncesAUserWithItsLoopbackAddress) {
  auto ann = join("ann");
  EXPECT_NE(server.console().find(connectedLine("ann") + "\r\n"), std::string::npos);
}

TEST_F(Server, RelaysALineToTheConsoleAndBackToTheSender) {
  auto ann = join("ann");
  ann->say("hello");
  EXPECT_EQ(ann->nextLine(), "ann: hello");
  EXPECT_TRUE(server.waitForConsoleLine("ann: hello"));
}

TEST_F(Server, TwoUsersEachReceiveTheOthersLines) {
  auto ann = join("ann");
  auto bob = join("bob");
  ann->say("hi bob");
  EXPECT_EQ(bob->nextLine(), "ann: hi bob");
  // Ann has to take her own echo here, or the next nextLine would return it instead of bob's
  // answer.
  EXPECT_EQ(ann->nextLine(), "ann: hi bob");
  bob->say("hi ann");
  EXPECT_EQ(ann->nextLine(), "bob: hi ann");
  EXPECT_EQ(bob->nextLine(), "bob: hi ann");
}

TEST_F(Server, RelaysEmptyTextAndLongLinesWhole) {
  auto ann = join("ann");
  ann->say("");
  EXPECT_EQ(ann->nextLine(), "ann: ");
  const std::string longText(5000, 'w');
  ann->say(longText);
  EXPECT_EQ(ann->nextLine(), "ann: " + longText);
}

TEST_F(Server, RelaysBytesAboveAsciiAsTheyAreAndShowsThemAsUtf8) {
  auto ann = join("ann");
  std::string high;
  std::string shown;
  // 0x80 to 0x9F are controls: their stand-ins have cases of their own.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    high.push_back(static_cast<char>(byte));
    // Latin-1 becomes two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    shown.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    shown.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
  ann->say(high);
  EXPECT_EQ(ann->nextLine(), "ann: " + high);
  EXPECT_TRUE(server.waitForConsoleLine("ann: " + shown));
}

// A peer's controls reach the console as visible stand-ins, never raw, and
// every user still gets the bytes as they were sent.
class ServerConsoleShowsControls : public RunningServer, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ServerConsoleShowsControls, AsStandInsInLinesAndNames) {
  const ControlCase& c = GetParam();
  auto reader = join("reader");
  const std::string name = "e" + c.wire + "ve";
  auto eve = std::make_unique<ChatPeer>(server.port(), name);
  // The announcement is awaited in its shown form, since the console must not print the name as it
  // was sent.
  ASSERT_TRUE(server.waitForConsoleLine(connectedLine("e" + c.shown + "ve"))) << server.console();
  eve->say("a" + c.wire + "b");
  EXPECT_EQ(reader->nextLine(), name + ": a" + c.wire + "b");
  EXPECT_TRUE(server.waitForConsoleLine("e" + c.shown + "ve: a" + c.shown + "b"));
  // Searching for an absence proves something only after the wait above, when both the name and
  // the line have been printed.
  EXPECT_EQ(server.console().find(c.utf8), std::string::npos) << "the control itself reached the console";
}

INSTANTIATE_TEST_SUITE_P(Table, ServerConsoleShowsControls, ::testing::ValuesIn(controlCases()));

TEST_F(Server, EqualAndEmptyNamesGetSeparateUsers) {
  auto first = join("twin");
  auto second = std::make_unique<ChatPeer>(server.port(), "twin");
  // The first twin's announcement is already on the console, so only a count of two shows that the
  // second has joined.
  ASSERT_TRUE(server.process().waitForCount(connectedLine("twin"), 2));
  auto nameless = join("");
  second->say("from the second");
  EXPECT_EQ(first->nextLine(), "twin: from the second");
  nameless->say("from nobody");
  EXPECT_EQ(second->nextLine(), "twin: from the second");
  EXPECT_EQ(second->nextLine(), ": from nobody");
}

TEST_F(Server, APortInUseGivesTheFailureLineAndTheMenuAgain) {
  ChildProcess second;
  second.write("runserver\n" + std::to_string(server.port()) + "\n");
  const std::string failure = "Unable to Create Server on Port " + std::to_string(server.port()) + "\r\n";
  // Failure line and prompt are matched as one string, so nothing may be printed between them.
  ASSERT_TRUE(second.waitForOutput(failure + "> "));
  second.write("end\n");
  EXPECT_EQ(second.waitExit(), 0);
}

TEST_F(Server, InputEndingAfterThePortQuestionDoesNotStopTheServer) {
  server.process().closeStdin();
  auto ann = join("ann");
  ann->say("still here");
  EXPECT_EQ(ann->nextLine(), "ann: still here");
}

}  // namespace
}  // namespace quill::test
