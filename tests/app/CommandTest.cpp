#include <gtest/gtest.h>

#include <ostream>

#include "app/TMain.h"

namespace quill {
namespace {

struct CommandCase {
  const char* what;
  Text line;
  Command command;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }
};

class CommandChoice : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandChoice, SelectsTheCommand) { EXPECT_EQ(commandFor(GetParam().line), GetParam().command); }

INSTANTIATE_TEST_SUITE_P(
    Table, CommandChoice,
    ::testing::Values(
        CommandCase{"end", u"end", Command::End}, CommandCase{"END", u"END", Command::End},
        CommandCase{"eNd", u"eNd", Command::End}, CommandCase{"runserver", u"runserver", Command::RunServer},
        CommandCase{"RUNSERVER", u"RUNSERVER", Command::RunServer}, CommandCase{"Chat", u"Chat", Command::Chat},
        CommandCase{"empty line", u"", Command::None}, CommandCase{"blank before end", u" end", Command::None},
        CommandCase{"blank after end", u"end ", Command::None}, CommandCase{"tab after end", u"end\t", Command::None},
        CommandCase{"ends", u"ends", Command::None}, CommandCase{"en", u"en", Command::None},
        CommandCase{"Greek capital Epsilon for E", u"\u0395ND", Command::None}));

}  // namespace
}  // namespace quill
