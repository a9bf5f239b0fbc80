// Guards against a main window and overview that read a stale workspace (no change signal, a wrong
// session state) or delete session files through the model before a deletion service is installed.

#include "Mac/Shell/ShootingWorkspaceShellAdapter.hpp"

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/ShellPlaceholderServices.hpp"
#include "Mac/Shell/ShootingOverviewShellAdapter.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/Workspace/NoteTransferProgress.hpp"

namespace kelmora {
namespace {

TEST(ShootingWorkspaceShellAdapter, ReadsAndOperationsReachTheModel) {
  test::WorkspaceHarness h;
  ShootingWorkspaceShellAdapter shell(h.model, h.topics);
  int changes = 0;
  // The counter is only required to rise above zero, so the model may signal more than once for
  // one session.
  auto subscription = shell.changes().subscribe([&] { ++changes; });
  EXPECT_FALSE(shell.sessionState());

  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.state = ShootingSessionState::interrupted;
  h.model->showSession(wire);
  EXPECT_EQ(shell.sessionState(), ShellSessionState::interrupted);
  // An interrupted session counts as a completed review, although its state stays distinct from
  // completed.
  EXPECT_TRUE(shell.isCompletedReview());
  EXPECT_GT(changes, 0);

  shell.suppressWorkspace();
  EXPECT_TRUE(shell.workspaceSuppressed());
  shell.presentWorkspace();
  EXPECT_FALSE(shell.workspaceSuppressed());
  // Dismissing the review empties the session state again, back to what the adapter reported
  // before any session was shown.
  shell.dismissCompletedReview();
  EXPECT_FALSE(shell.sessionState());
}

TEST(ShootingWorkspaceShellAdapter, TheTransferredLabelCountsReceivedOfTheKnownTotal) {
  test::WorkspaceHarness h;
  ShootingWorkspaceShellAdapter shell(h.model, h.topics);
  // Progress is noted before any session exists, so the empty label below comes from the missing
  // session and not from a missing count.
  test::noteTransferProgress(*h.model, [](auto& p) { p.received = 12; });
  // Without a session the banner falls back to the live shooting's count.
  EXPECT_EQ(shell.transferredLabel(), "");

  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.state = ShootingSessionState::active;
  h.model->showSession(wire);
  // A total of 0 means the total is not known: 12 of 0 gives the received-only text, while 12 of
  // 40 gives the fraction. With a session, even 0 received gives a text, unlike the empty label
  // above.
  struct Case {
    std::int64_t received, total;
    std::string expected;
  } cases[] = {
      {0, 0, L::format("shooting.mac.received", {std::int64_t{0}})},
      {12, 0, L::format("shooting.mac.received", {std::int64_t{12}})},
      {12, 40, L::format("shooting.progress.fraction", {std::int64_t{12}, std::int64_t{40}})},
  };
  for (const auto& c : cases) {
    test::noteTransferProgress(*h.model, [&](auto& p) {
      p.received = c.received;
      p.total = c.total;
    });
    EXPECT_EQ(shell.transferredLabel(), c.expected) << c.received << "/" << c.total;
    EXPECT_EQ(h.model->transferredLabel(), c.expected);
  }
  // The expected texts come from the same L::format lookup, so a text without its numbers could
  // match on both sides. The last case, 12 of 40, is still in the model, and its total must be
  // readable in the label.
  EXPECT_NE(shell.transferredLabel().find("40"), std::string::npos);
}

TEST(ShootingOverviewShellAdapter, OpensSessionsThroughTheModelAndRefusesDeletionUntilWired) {
  test::WorkspaceHarness h;
  ShootingWorkspaceShellAdapter shell(h.model, h.topics);
  // Both adapters share one model, so a session opened through the overview shows up in the state
  // the workspace adapter reports.
  ShootingOverviewShellAdapter overview(h.model, h.topics,
                                        std::make_shared<PlaceholderOverviewWorkspace>(shell));
  ShootingSessionRecord record;
  record.sessionID = UUID::random();
  record.completed = true;
  overview.presentCompletedSession(record);
  EXPECT_EQ(shell.sessionState(), ShellSessionState::completed);
  EXPECT_TRUE(overview.canDeleteSession(record));

  auto plan = overview.makeFileDeletionPlan({record.sessionID});
  // The record itself may be deleted, yet the placeholder's plan holds no eligible session and
  // running it reports blocked. Permission for a session and a working deletion service are
  // separate conditions.
  EXPECT_TRUE(plan->eligibleSessionIDs().empty());
  EXPECT_TRUE(overview.executeFileDeletionPlan(*plan, {}).blocked);

  struct Deleting final : PlaceholderOverviewWorkspace {
    using PlaceholderOverviewWorkspace::PlaceholderOverviewWorkspace;
    // One empty release per session makes the size of the answer show whether the call reached
    // this object.
    std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& ids) override {
      return std::vector<std::function<void()>>(ids.size(), [] {});
    }
  };
  // The service is replaced after construction, and the overview must use the new one from the
  // next call on.
  overview.setFileDeletion(std::make_shared<Deleting>(shell));
  EXPECT_EQ(overview.acquireDestinationReleases({record.sessionID}).size(), 1u);
}

}  // namespace
}  // namespace kelmora
