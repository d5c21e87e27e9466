/*
 * Checks line reading and writing on a stream whose far end the test drives with raw bytes.
 * Written lines get CR LF and one byte per character; reading undoes this and also accepts a bare
 * LF or NUL as the end. The later tests cover long lines, bytes waiting behind a line, and a far
 * end that has closed, where ReadLine gives empty text and WriteLine gives 0 instead of 1.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <thread>
#include <vector>

#include "platform/TSocket.h"
#include "platform/TSocketStream.h"

namespace quill {
namespace {

// A connected pair: `stream` is under test, `peer` is the raw far end.
class StreamPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    // A Unix socket pair comes already connected, so no port, listener or accept is needed.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    stream = TSocketStream::Create(std::make_shared<TSocket>(fds[0]));
    peer = std::make_shared<TSocket>(fds[1]);
  }

  void peerSends(std::string_view bytes) {
    ASSERT_EQ(peer->Send(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }

  std::string peerReceives(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    // A stream socket may hand over fewer bytes than asked for, so this collects until count is
    // reached or Recv gives 0 or less.
    while (got < count) {
      const int n = peer->Recv(bytes.data() + got, static_cast<int>(count - got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Cuts off the unfilled zero bytes, so a short read shows as a shorter string.
    bytes.resize(got);
    return bytes;
  }

  std::shared_ptr<TSocketStream> stream;
  std::shared_ptr<TSocket> peer;
};

struct WriteCase {
  const char* what;
  Text text;
  std::string wire;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }
};

class LineWrite : public StreamPair, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LineWrite, PutsTheBytesOnTheWire) {
  EXPECT_EQ(stream->WriteLine(GetParam().text), 1);
  EXPECT_EQ(peerReceives(GetParam().wire.size()), GetParam().wire) << GetParam().what;
}

// Characters up to U+00FF go out as one byte, those above as a question mark. Keeping just the low
// byte would turn U+010A into LF, U+0100 into NUL and U+010D into CR, which the reading side takes
// as line ends or drops.
INSTANTIATE_TEST_SUITE_P(Table, LineWrite,
                         ::testing::Values(WriteCase{"two letters", u"hi", "hi\r\n"},
                                           WriteCase{"empty text", u"", "\r\n"},
                                           WriteCase{"latin-1", u"caf\u00E9", "caf\xE9\r\n"},
                                           WriteCase{"euro sign has no byte", u"\u20AC", "?\r\n"},
                                           WriteCase{"U+010A cannot end the line", u"a\u010Ab", "a?b\r\n"},
                                           WriteCase{"U+0100 cannot cut the line", u"\u0100", "?\r\n"},
                                           WriteCase{"U+010D cannot vanish", u"\u010D", "?\r\n"}));

struct ReadCase {
  const char* what;
  std::string wire;
  std::vector<Text> lines;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }
};

class LineRead : public StreamPair, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LineRead, SplitsTheBytesIntoLines) {
  peerSends(GetParam().wire);
  for (const Text& expected : GetParam().lines) {
    EXPECT_EQ(stream->ReadLine(), expected) << GetParam().what;
  }
  // Nothing may be left waiting, not even the LF of a CR LF.
  EXPECT_EQ(stream->Socket()->ReadAvail(), 0) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineRead,
    ::testing::Values(ReadCase{"CR LF", "hi\r\n", {u"hi"}}, ReadCase{"LF alone", "hi\n", {u"hi"}},
                      ReadCase{"NUL", std::string("hi\0", 3), {u"hi"}},
                      ReadCase{"CR inside vanishes", "A\rB\n", {u"AB"}}, ReadCase{"empty line", "\r\n", {u""}},
                      ReadCase{"bytes above 0x7F", "\xE9\xFF\n", {u"\u00E9\u00FF"}},
                      ReadCase{"three endings in a row", std::string("a\nb\0c\r\n", 7), {u"a", u"b", u"c"}}));

TEST_F(StreamPair, ALineMuchLongerThanOneKibibyteReadsWhole) {
  const std::string text(200000, 'x');
  // The 200002 bytes may not fit in the socket's buffers, so sending them on this thread could
  // block before ReadLine starts to drain them.
  std::thread writer([&] { peerSends(text + "\r\n"); });
  EXPECT_EQ(stream->ReadLine(), Text(text.size(), u'x'));
  writer.join();
}

TEST_F(StreamPair, TheSecondLineOfASegmentStaysCountedAsWaiting) {
  peerSends("one\r\ntwo\r\n");
  EXPECT_EQ(stream->ReadLine(), u"one");
  // Of the 10 bytes sent, the first line took 5. The other 5 must still count as waiting, or a
  // caller that polls ReadAvail would miss the second line.
  EXPECT_EQ(stream->Socket()->ReadAvail(), 5);
  EXPECT_EQ(stream->ReadLine(), u"two");
}

TEST_F(StreamPair, AClosedPeerGivesTheEmptyTextAtOnceEveryTime) {
  peer->Close();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stream->ReadLine(), u"");
  }
}

TEST_F(StreamPair, APartialLineThenCloseGivesThePartThenEmpty) {
  peerSends("abc");
  peer->Close();
  EXPECT_EQ(stream->ReadLine(), u"abc");
  EXPECT_EQ(stream->ReadLine(), u"");
}

TEST_F(StreamPair, AWriteAfterThePeerClosedFailsWithoutEndingTheProcess) {
  peer->Close();
  // By default, writing to a stream socket whose peer has closed raises SIGPIPE, which ends the
  // process; here the failure has to come back as 0.
  EXPECT_EQ(stream->WriteLine(u"anyone?"), 0);
}

}  // namespace
}  // namespace quill
