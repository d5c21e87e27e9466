/*
 * Checks how a ledger's audit compares the lines it issued with the lines a log took in. The tests
 * draw texts from next(), feed a selection of them, in order or damaged, to the log behind a
 * "name: " prefix, then audit for a list of senders. An empty report means no fault; otherwise the
 * tests search it for fragments, so the wording around them is free to change.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/DeliveryLedger.h"

namespace quill::test {
namespace {

struct AuditCase {
  const char* what;
  std::vector<std::uint64_t> received;  // from "ann", who sent lines 0 .. 4
  // How much may be absent without fault: Complete wants all five lines, Prefix forgives a lost
  // tail but not a lost start, and Run forgives both ends. A gap in the middle is reported under
  // each of them.
  Coverage coverage;
  std::vector<std::string> faults;  // words the report must hold; none: a clean report
  // GoogleTest finds this by argument-dependent lookup and names the case in failures instead of
  // dumping its bytes.
  friend void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.what; }
};

class LedgerAudit : public ::testing::TestWithParam<AuditCase> {};

TEST_P(LedgerAudit, ReportsExactlyTheFaultsOfOneSender) {
  DeliveryLedger ledger;
  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) texts.push_back(ledger.next("ann", 30));
  ReceivedLog log;
  // The numbers index texts, so a table row may hold only 0 to 4.
  for (const std::uint64_t seq : GetParam().received) log.take("ann: " + texts[seq]);
  const std::vector<std::string> senders{"ann"};
  const std::string report = ledger.audit(log, senders, GetParam().coverage);
  // With no faults listed the loop below would check nothing, so a clean case needs its own exact
  // comparison.
  if (GetParam().faults.empty()) {
    EXPECT_EQ(report, "");
  }
  for (const std::string& fault : GetParam().faults) {
    EXPECT_NE(report.find(fault), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LedgerAudit,
    ::testing::Values(AuditCase{"all in order", {0, 1, 2, 3, 4}, Coverage::Complete, {}},
                      AuditCase{"one lost", {0, 1, 3, 4}, Coverage::Complete, {"1 missing (2)"}},
                      AuditCase{"the last lost", {0, 1, 2, 3}, Coverage::Complete, {"1 missing (4)"}},
                      AuditCase{"the last lost, prefix", {0, 1, 2, 3}, Coverage::Prefix, {}},
                      AuditCase{"a gap, prefix", {0, 2, 3}, Coverage::Prefix, {"1 missing (1)"}},
                      AuditCase{"not from the start, prefix", {2, 3}, Coverage::Prefix, {"2 missing (0 1)"}},
                      AuditCase{"a stretch, run", {1, 2, 3}, Coverage::Run, {}},
                      AuditCase{"a gap, run", {1, 3}, Coverage::Run, {"1 missing (2)"}},
                      AuditCase{"nothing, run", {}, Coverage::Run, {}},
                      AuditCase{"nothing, complete", {}, Coverage::Complete, {"5 missing"}},
                      AuditCase{"one twice", {0, 1, 1, 2, 3, 4}, Coverage::Complete, {"1 duplicated (1)"}},
                      AuditCase{"two swapped", {0, 2, 1, 3, 4}, Coverage::Complete, {"1 out of order (2>1)"}}));

TEST(LedgerAudit, ReportsCutSplicedAndUnsentLines) {
  DeliveryLedger ledger;
  const std::string whole = ledger.next("ann", 30);
  ReceivedLog log;
  log.take("ann: " + whole.substr(0, whole.size() - 1));
  log.take("ann: " + whole + "x");
  log.take("ann: " + numberedText(7));
  const std::vector<std::string> senders{"ann"};
  const std::string report = ledger.audit(log, senders, Coverage::Complete);
  EXPECT_NE(report.find("2 malformed"), std::string::npos) << report;
  EXPECT_NE(report.find("1 never sent (7)"), std::string::npos) << report;
  EXPECT_NE(report.find("1 missing (0)"), std::string::npos) << report;
}

TEST(LedgerAudit, KeepsSendersApartAndIgnoresOthers) {
  DeliveryLedger ledger;
  ReceivedLog log;
  const std::string annFirst = ledger.next("ann");
  const std::string bobFirst = ledger.next("bob");
  log.take("bob: " + bobFirst);
  log.take("ann: " + annFirst);
  // A sender left out of the audited list causes no fault, yet its line still counts in
  // lineCount().
  log.take("eve: " + ledger.next("eve"));
  log.take("ann: " + ledger.next("ann"));
  const std::vector<std::string> senders{"ann", "bob"};
  EXPECT_EQ(ledger.audit(log, senders, Coverage::Complete), "");
  EXPECT_EQ(log.from("ann").size(), 2u);
  EXPECT_EQ(log.lineCount(), 4u);
}

}  // namespace
}  // namespace quill::test
