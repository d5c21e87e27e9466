#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "DeliveryReader.h"

namespace quill::bench {
namespace {

// One user of a shard on one end of a socket pair; the test plays the relay
// on the other end.
class DeliveryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.mode = Mode::AllTalk;
    options.users = 3;
    options.lines = 10;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    user.fd.reset(ends[0]);
    relay.reset(ends[1]);
    user.open = true;
    user.id = 0;
  }

  std::string dataLine(std::uint32_t sender, std::uint32_t seq) const {
    std::string line(codec.maxLineBytes(), '\0');
    line.resize(codec.encodeData(line.data(), sender, seq, 1));
    return line;
  }
  void relayAndRead(const std::string& bytes) {
    ASSERT_EQ(::write(relay.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    reader().readAll(0, user);
  }
  DeliveryReader& reader() {
    if (!reader_) reader_.emplace(options, shared, codec, stats, 1);
    return *reader_;
  }

  Options options;
  SharedRunState shared;
  LineCodec codec;
  ShardStats stats;
  ShardUser user;
  UniqueFd relay;
  std::optional<DeliveryReader> reader_;
};

TEST_F(DeliveryReaderTest, ALineCutByTheEndOfAReadCountsOnceItsEndArrives) {
  const std::string line = "u1: " + dataLine(1, 0);
  relayAndRead(line.substr(0, 9));
  EXPECT_EQ(stats.received, 0U);
  relayAndRead(line.substr(9));
  EXPECT_EQ(stats.received, 1U);
  EXPECT_EQ(shared.delivered.load(), 1U);
  EXPECT_EQ(stats.corrupted + stats.foreign, 0U);
}

TEST_F(DeliveryReaderTest, OrderIsKeptPerSenderNotAcrossSenders) {
  relayAndRead(dataLine(1, 2) + dataLine(2, 0) + dataLine(1, 1) + dataLine(1, 3));
  EXPECT_EQ(stats.received, 4U);
  EXPECT_EQ(stats.outOfOrder, 1U);
}

TEST_F(DeliveryReaderTest, LinesThatCannotBeOursAreCorruptedAndOthersForeign) {
  relayAndRead(dataLine(3, 0) + dataLine(1, 10) + "* u4 has joined\r\n");
  EXPECT_EQ(stats.received, 0U);
  EXPECT_EQ(stats.corrupted, 2U);  // no such sender; past the last line
  EXPECT_EQ(stats.foreign, 1U);
}

TEST_F(DeliveryReaderTest, OwnLinesAreSetApartWhenOnlyOthersShouldGetThem) {
  options.echo = Echo::OthersOnly;
  relayAndRead(dataLine(0, 0) + dataLine(1, 0));
  EXPECT_EQ(stats.selfEcho, 1U);
  EXPECT_EQ(stats.received, 1U);
}

TEST_F(DeliveryReaderTest, AnEndlessLineIsDroppedAsCorruptedInsteadOfKept) {
  const std::string chunk(std::size_t{64} * 1024, 'x');
  relayAndRead("y");
  for (int i = 0; i < 3 && stats.corrupted == 0; ++i) relayAndRead(chunk);
  EXPECT_EQ(stats.corrupted, 1U);
  EXPECT_LE(user.partial.size(), 128U * 1024U);
}

TEST_F(DeliveryReaderTest, ProbesRegisterFirstAndSettleOnlyFromTheFinalRound) {
  char probe[16];
  relayAndRead(std::string(probe, LineCodec::encodeProbe(probe, 1)));
  EXPECT_EQ(shared.registered.load(), 1U);
  EXPECT_EQ(shared.settled.load(), 0U);
  shared.finalRound = 2;
  relayAndRead(std::string(probe, LineCodec::encodeProbe(probe, 2)) +
               std::string(probe, LineCodec::encodeProbe(probe, 2)));
  EXPECT_EQ(shared.registered.load(), 1U);
  EXPECT_EQ(shared.settled.load(), 1U);
}

TEST_F(DeliveryReaderTest, TheRelayClosingCountsTheUserClosedOnce) {
  relay.reset();
  reader().readAll(0, user);
  reader().readAll(0, user);
  EXPECT_FALSE(user.open);
  EXPECT_EQ(shared.closed.load(), 1U);
}

}  // namespace
}  // namespace quill::bench
