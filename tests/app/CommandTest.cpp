/*
 * Checks how a typed line is turned into a command, without starting the program. The first test
 * covers the case folding of single characters, the second runs commandFor over a table of lines.
 * The table sets the command words in differing case beside near misses that must give
 * Command::None, so a match has to cover the whole line, blanks included.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "app/TMain.h"

namespace quill {
namespace {

TEST(LowerAscii, LowersOnlyAToZ) {
  // The characters @, [, ` and { sit directly beside A-Z and a-z in ASCII, so a range check that
  // is off by one would change one of them.
  EXPECT_EQ(lowerAscii(u"AZaz@[`{"), u"azaz@[`{");
  EXPECT_EQ(lowerAscii(u"\u00C9\u0391"), u"\u00C9\u0391") << "accented and Greek capitals stay";
  EXPECT_EQ(lowerAscii(u" END\t"), u" end\t") << "nothing is trimmed";
}

struct CommandCase {
  Text line;
  Command command;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << "line of " << c.line.size() << " characters"; }
};

class CommandChoice : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandChoice, SelectsTheCommand) { EXPECT_EQ(commandFor(GetParam().line), GetParam().command); }

// The last row starts with U+0395, a Greek capital that looks like a Latin E but must not match
// it.
INSTANTIATE_TEST_SUITE_P(Table, CommandChoice,
                         ::testing::Values(CommandCase{u"end", Command::End}, CommandCase{u"END", Command::End},
                                           CommandCase{u"eNd", Command::End},
                                           CommandCase{u"runserver", Command::RunServer},
                                           CommandCase{u"RUNSERVER", Command::RunServer},
                                           CommandCase{u"Chat", Command::Chat}, CommandCase{u"", Command::None},
                                           CommandCase{u" end", Command::None}, CommandCase{u"end ", Command::None},
                                           CommandCase{u"end\t", Command::None}, CommandCase{u"ends", Command::None},
                                           CommandCase{u"en", Command::None}, CommandCase{u"\u0395ND", Command::None}));

}  // namespace
}  // namespace quill
