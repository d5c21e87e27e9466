#include <gtest/gtest.h>

#include <array>
#include <string>

#include "server/RoomLog.h"

namespace quill {
namespace {

std::string bytesFrom(const RoomLog& log, RoomLog::Position from) {
  std::array<iovec, 8> pieces{};
  std::string bytes;
  while (from + bytes.size() < log.end()) {
    const std::size_t count = log.gather(from + bytes.size(), pieces);
    for (std::size_t i = 0; i < count; ++i)
      bytes.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
  }
  return bytes;
}

// Lines of every size around the block size, so that some start, end or lie
// across block boundaries; every reader position reads back what was put in.
TEST(RoomLog, GivesEachReaderTheBytesFromItsPositionAcrossBlocks) {
  RoomLog log;
  std::string all;
  for (std::size_t i = 0; i < 40; ++i) {
    const std::string text(i * 9973 % (RoomLog::kBlockBytes + 17), static_cast<char>('a' + i % 26));
    log.append({"n: ", text, "\r\n"});
    all += "n: " + text + "\r\n";
  }
  ASSERT_EQ(log.end(), all.size());
  for (const RoomLog::Position from :
       {RoomLog::Position{0}, RoomLog::Position{1}, RoomLog::Position{RoomLog::kBlockBytes - 1},
        RoomLog::Position{RoomLog::kBlockBytes}, RoomLog::Position{all.size() / 2}, RoomLog::Position{all.size() - 1},
        RoomLog::Position{all.size()}}) {
    ASSERT_EQ(bytesFrom(log, from), all.substr(from)) << "from " << from;
  }
}

TEST(RoomLog, FreesWholeBlocksBehindTheSlowestReaderAndAllOnceEveryoneIsThrough) {
  RoomLog log;
  const std::string text(RoomLog::kBlockBytes / 2 - 2, 'x');
  for (int i = 0; i < 8; ++i) log.append({text, "\r\n"});  // four blocks
  ASSERT_EQ(log.blocksHeld(), 4u);

  log.releaseBefore(RoomLog::kBlockBytes + 5);  // inside the second block
  EXPECT_EQ(log.blocksHeld(), 3u);
  EXPECT_EQ(log.front(), RoomLog::kBlockBytes + 5);
  EXPECT_EQ(bytesFrom(log, log.front()).size(), log.end() - log.front());

  log.releaseBefore(0);  // a position cannot go back
  EXPECT_EQ(log.front(), RoomLog::kBlockBytes + 5);

  log.releaseBefore(log.end());
  EXPECT_EQ(log.blocksHeld(), 0u);
  EXPECT_EQ(log.heldBytes(), 0u);

  // Positions go on growing past the freed bytes.
  const RoomLog::Position before = log.end();
  log.append({"after\r\n"});
  EXPECT_EQ(bytesFrom(log, before), "after\r\n");
}

}  // namespace
}  // namespace quill
