// Access tickets: which requests an accessor grants given the tickets it already holds, and how
// tickets are copied, released and checked.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/handle.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

using blocktest::OtherThread;

enum Who { A, B };  // A: the test's thread, B: a second thread
constexpr eAccessMode_ R = eAccessRead, W = eAccessWrite;
constexpr eShareMode_ S = eShareShared, X = eShareExclusive;

struct Request {
  Who who;
  eAccessMode_ access;
  eShareMode_ share;
};

struct TicketCase {
  const char* name;
  std::vector<Request> held;
  Request request;
  bool granted;
};

void PrintTo(const TicketCase& c, std::ostream* out) { *out << c.name; }

class AccessTicketTest : public ::testing::TestWithParam<TicketCase> {};

TEST_P(AccessTicketTest, GrantsOrRefusesAtOnce) {
  const TicketCase& c = GetParam();
  CDataBlkAccessor accessor(nullptr, static_cast<CKorAppModel*>(nullptr), false, false);
  OtherThread other;
  std::vector<std::unique_ptr<CAccessCertificate>> tickets;
  auto take = [&](const Request& r, DWORD wait) {
    auto ticket = std::make_unique<CAccessCertificate>();
    bool granted = false;
    auto call = [&] { granted = accessor.GetAccess(*ticket, wait, r.access, r.share); };
    if (r.who == A) call(); else other.Run(call);
    tickets.push_back(std::move(ticket));
    return granted;
  };
  for (const Request& r : c.held) ASSERT_TRUE(take(r, 0)) << "held ticket refused";
  const size_t before = accessor.GetAccessCount();
  // The wait time is accepted and not used: an unbounded wait refuses as fast as none.
  for (DWORD wait : {DWORD{0}, DWORD{0xFFFFFFFF}}) {
    const bool granted = take(c.request, wait);
    EXPECT_EQ(granted, c.granted) << "wait " << wait;
    EXPECT_EQ(accessor.GetAccessCount(), before + (granted ? 1 : 0));
    if (granted) {
      EXPECT_EQ(tickets.back()->GetAccessor(), &accessor);
      EXPECT_EQ(tickets.back()->GetAccessStatus(), eAccessGranted);
    } else {
      EXPECT_EQ(tickets.back()->GetAccessor(), nullptr);
      EXPECT_EQ(tickets.back()->GetAccessStatus(), eAccessNoDocument);
    }
    tickets.pop_back();
    EXPECT_EQ(accessor.GetAccessCount(), before);
  }
  tickets.clear();
  EXPECT_EQ(accessor.GetAccessCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AccessTicketTest,
    ::testing::Values(
        TicketCase{"FirstExclusiveWrite", {}, {A, W, X}, true},
        TicketCase{"SameThreadReadsThenWrite", {{A, R, S}, {A, R, S}}, {A, W, S}, true},
        TicketCase{"OtherThreadSharesRead", {{A, R, S}}, {B, R, S}, true},
        TicketCase{"OtherThreadWriteRefused", {{A, R, S}}, {B, W, S}, false},
        TicketCase{"WriterExcludesOtherReader", {{A, W, S}}, {B, R, S}, false},
        TicketCase{"WriterKeepsOwnThread", {{B, W, S}}, {B, R, S}, true},
        TicketCase{"ReaderOfOtherThreadBlocksWrite", {{B, R, S}}, {A, W, S}, false},
        TicketCase{"ExclusiveOnHeldSameThread", {{A, R, S}}, {A, R, X}, false},
        TicketCase{"ExclusiveHeldRefusesOwnThread", {{A, W, X}}, {A, R, S}, false},
        TicketCase{"ExclusiveHeldRefusesOthers", {{A, R, X}}, {B, R, S}, false}),
    [](const ::testing::TestParamInfo<TicketCase>& info) { return info.param.name; });

TEST(AccessTicket, ReleasingOneOfTwoIdenticalKeepsTheOther) {
  CDataBlkAccessor accessor(nullptr, static_cast<CKorAppModel*>(nullptr), false, false);
  CAccessCertificate second;
  {
    CAccessCertificate first;
    ASSERT_TRUE(accessor.GetAccess(first, 0, R, S));
    ASSERT_TRUE(accessor.GetAccess(second, 0, R, S));
    EXPECT_EQ(accessor.GetAccessCount(), 2u);
  }
  EXPECT_EQ(accessor.GetAccessCount(), 1u);
  EXPECT_TRUE(accessor.IsAccessValid(second, W));
}

TEST(AccessTicket, ValidOnlyOnTheAcquiringThread) {
  CDataBlkAccessor accessor(nullptr, static_cast<CKorAppModel*>(nullptr), false, false);
  CAccessCertificate ticket;
  EXPECT_FALSE(accessor.IsAccessValid(ticket, R));
  ASSERT_TRUE(accessor.GetAccess(ticket, 0, R, S));
  EXPECT_EQ(ticket.GetOwningThread(), GetCurrentThreadId());
  EXPECT_TRUE(accessor.IsAccessValid(ticket, R));
  bool onOther = true;
  OtherThread other;
  other.Run([&] { onOther = accessor.IsAccessValid(ticket, R); });
  EXPECT_FALSE(onOther);
}

TEST(AccessTicket, CopiesAskForTicketsOfTheirOwn) {
  CDataBlkAccessor accessor(nullptr, static_cast<CKorAppModel*>(nullptr), false, false);
  CAccessCertificate read;
  ASSERT_TRUE(accessor.GetAccess(read, 0, R, S));
  {
    CAccessCertificate copy(read);
    EXPECT_EQ(copy.GetAccessor(), &accessor);
    EXPECT_EQ(accessor.GetAccessCount(), 2u);
    CAccessCertificate assigned;
    assigned = read;
    EXPECT_EQ(accessor.GetAccessCount(), 3u);
    assigned = CAccessCertificate();  // gives its access back and ends empty
    EXPECT_EQ(assigned.GetAccessor(), nullptr);
    EXPECT_EQ(accessor.GetAccessCount(), 2u);
  }
  EXPECT_EQ(accessor.GetAccessCount(), 1u);

  // A copy of an exclusive ticket is refused and stays empty.
  CDataBlkAccessor other(nullptr, static_cast<CKorAppModel*>(nullptr), false, false);
  CAccessCertificate exclusive;
  ASSERT_TRUE(other.GetAccess(exclusive, 0, W, X));
  CAccessCertificate refused(exclusive);
  EXPECT_EQ(refused.GetAccessor(), nullptr);
  EXPECT_EQ(other.GetAccessCount(), 1u);
}

TEST(AccessTicket, DependentAccessorKnowsOnlyWhetherTheModelIsUpToDate) {
  blocktest::ModelSide side;
  blocktest::RecordingBlock block(&side);
  blocktest::NullDocument document;
  CDataBlkAccessor owner(&block, static_cast<CKorAppModel*>(nullptr), false, false);
  CDataBlkAccessor dependent(&block, static_cast<CKorAppModel*>(nullptr), true, false);
  block.SetVersion(7);
  block.SetModelVersion(&dependent, 5);
  EXPECT_EQ(dependent.GetDataVersion(), 7u);  // the block's real version, not 5
  block.SetModelVersion(&owner, 5);
  EXPECT_EQ(owner.GetDataVersion(), 5u);
  block.ReleaseModelData(&document, &dependent);
  EXPECT_EQ(dependent.GetDataVersion(), 0u);
  EXPECT_EQ(side.releases, 1);
}

}  // namespace
