// Guards against review marks that depend on which alias a hash map happens to list first, a
// moved-folder access that is replaced or never restored, and a workspace that hides or comes back
// twice or opens a shooting's history while photos are still arriving.

#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"

#include <gtest/gtest.h>

#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/Workspace/NoteTransferProgress.hpp"

namespace kelmora {
namespace {

using test::WorkspaceHarness;

TEST(WorkspacePresentation, AliasesComeInFixedPriorityAndTheFirstMarkedWins) {
  WorkspaceHarness h;
  auto& m = *h.model;
  h.topics.intake()->noteCaptureIdentity("claim-b", "photo");
  h.topics.intake()->noteCaptureIdentity("claim-a", "photo");
  h.topics.intake()->noteCaptureIdentity("photo", "capture");
  ShootingTransferRecord row;
  row.status = ShootingPhotoTransferState::received;
  row.destinationPath = "/p/photo.jpg";
  row.sourcePhotoIdentity = "ledger-id";
  h.ledger.rows.push_back(row);
  EXPECT_EQ(m.reviewAliases("photo", "/p/photo.jpg"),
            (std::vector<std::string>{"photo", "capture", "claim-a", "ledger-id"}));

  // Two aliases that disagree: the one earlier in the priority decides, every time.
  h.flags.records["ledger-id"].rating = 2;
  h.flags.records["capture"].rating = 4;
  EXPECT_EQ(m.reviewRecord("photo", "/p/photo.jpg").rating, 4);
  // A record that holds only a moved bookmark carries a mark too.
  h.flags.records.erase("capture");
  h.flags.records.erase("ledger-id");
  h.flags.records["claim-a"].movedBookmark = std::vector<std::uint8_t>{1, 2, 3};
  EXPECT_TRUE(m.reviewRecord("photo", "/p/photo.jpg").movedBookmark);
}

TEST(WorkspacePresentation, MovedAccessIsKeptOncePerPhoto) {
  WorkspaceHarness h;
  h.model->restoreMovedAccess("p", "/moved/a/p.jpg", std::vector<std::uint8_t>{1});
  const auto first = h.model->movedFolderAccess().at("p");
  h.model->restoreMovedAccess("p", "/moved/b/p.jpg", std::vector<std::uint8_t>{2});
  EXPECT_EQ(h.model->movedFolderAccess().at("p"), first);
  h.model->restoreMovedAccess("q", "/moved/q.jpg", std::nullopt);
  EXPECT_FALSE(h.model->movedFolderAccess().contains("q"));
}

TEST(WorkspacePresentation, SuppressOnceAndPresentReopensTheSession) {
  WorkspaceHarness h;
  auto& m = *h.model;
  int statusCalls = 0;
  int released = 0;
  m.setOnStatusChanged([&] { ++statusCalls; });
  // The harness's parts, also counting releases of the viewer's resources.
  struct ReleaseCounting final : test::HarnessParts {
    int& released;
    ReleaseCounting(test::WorkspaceHarness& harness, int& count) : HarnessParts(harness), released(count) {}
    void releaseViewerResources(const std::string&) override { ++released; }
  };
  m.setParts(std::make_shared<ReleaseCounting>(h, released));
  ShootingSessionWire wire;
  wire.sessionID = UUID::random();
  wire.state = ShootingSessionState::active;
  m.showSession(wire);

  m.presentWorkspace();  // not suppressed: only the status
  EXPECT_EQ(statusCalls, 1);
  EXPECT_TRUE(m.workspaceMachine().surface.isOverview());

  m.suppressWorkspace();
  m.suppressWorkspace();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(statusCalls, 2);

  h.topics.selection()->notePrimaryShown("gone");
  m.presentWorkspace();
  EXPECT_EQ(m.workspaceMachine().surface, ShootingWorkspaceMachine::Surface::of(wire.sessionID));
  EXPECT_TRUE(h.viewerShown.empty());  // the selected photo left the filmstrip meanwhile
}

TEST(WorkspacePresentation, HistoryOpensOnlyWhenNothingArrives) {
  WorkspaceHarness h;
  auto& m = *h.model;
  EXPECT_FALSE(m.historyOpenBlocked());
  ShootingSessionWire wire;
  wire.state = ShootingSessionState::active;
  m.showSession(wire);
  EXPECT_FALSE(m.historyOpenBlocked());
  test::noteTransferProgress(m, [](auto& p) { p.transferring = 1; });
  EXPECT_TRUE(m.historyOpenBlocked());
  test::noteTransferProgress(m, [](auto& p) { p.transferring = 0; });
  m.noteTransportState(ShootingTransportState::usbActive);
  EXPECT_TRUE(m.historyOpenBlocked());
  wire.state = ShootingSessionState::ending;
  m.showSession(wire);
  EXPECT_TRUE(m.historyOpenBlocked());
  EXPECT_FALSE(m.isCompletedReview());
  wire.state = ShootingSessionState::interrupted;
  m.showSession(wire);
  EXPECT_FALSE(m.historyOpenBlocked());
  EXPECT_TRUE(m.isCompletedReview());
}

}  // namespace
}  // namespace kelmora
