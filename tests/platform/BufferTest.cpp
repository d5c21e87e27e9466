/*
 * Drives Buffer beside a std::string put through the same appends and removals, then checks
 * writing in place and giving idle memory back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Buffer.h"

namespace quill {
namespace {

TEST(Buffer, KeepsBytesInOrderAcrossAppendsRetrievesAndGrowth) {
  Buffer buffer;
  std::string expected;
  for (int round = 0; round < 200; ++round) {
    // Lengths spread over 1 to 500 and the letter changes by round, so misplaced bytes show: round
    // 13 appends 482 times 'n', round 14 appends 19 times 'o'.
    const std::string chunk(static_cast<std::size_t>(round * 37 % 500 + 1), static_cast<char>('a' + round % 26));
    buffer.append(chunk);
    expected += chunk;
    const std::size_t take = expected.size() / 3;
    ASSERT_EQ(buffer.readable().substr(0, take), std::string_view(expected).substr(0, take));
    buffer.retrieve(take);
    expected.erase(0, take);
    ASSERT_EQ(buffer.readable(), expected) << "round " << round;
  }
}

TEST(Buffer, WritesInPlaceThroughPrepareAndCommit) {
  Buffer buffer;
  buffer.append("ab");
  char* room = buffer.prepareWrite(3);
  room[0] = 'c';
  room[1] = 'd';
  buffer.commitWrite(2);
  EXPECT_EQ(buffer.readable(), "abcd");
}

TEST(Buffer, RetrievingEverythingEmptiesItAndIdleMemoryCanBeReturned) {
  Buffer buffer;
  buffer.append(std::string(100000, 'x'));
  // Asks for twice what is held: the excess is tolerated and the buffer ends up empty.
  buffer.retrieve(200000);
  EXPECT_TRUE(buffer.empty());
  buffer.shrinkIfIdle(1024);
  EXPECT_EQ(buffer.capacity(), 0u);
}

}  // namespace
}  // namespace quill
