// Guards the two answers a Lightroom hand-off gets in the workspace window: its message must be shown
// (and dismissed) as a plain alert, and the version-pick alert must offer each candidate by name, a new
// version and cancel, and hand the choice back to the hand-off.
#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>

#include "Mac/Foundation/L.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"
#include "Mac/Workspace/Views/ShootingLiveView.hpp"
#include "Mac/Workspace/Views/ShootingWorkspaceHost.hpp"
#include "tests/Mac/Receive/Views/ReceiveScreenshots.hpp"
#include "tests/Mac/Workspace/Views/WorkspaceViewTestSupport.hpp"

namespace kelmora {
namespace {

// Drives both alerts through state: the test sets a field on the removal object, refreshes the
// view, finds the dialog by name, and checks that closing it clears the field again.
TEST(ShootingLightroomAlerts, TheHandoffMessageAndTheVersionPickAreShown) {
  test::WorkspaceShootingFixture f;
  ShootingWorkspaceHost::Sources sources{f.adapter->workspaceAssembly(),
                                         &f.adapter->service(),
                                         &f.adapter->live(),
                                         &ShootingSessionIndex::shared(),
                                         {}};
  ShootingWorkspaceHost host(ShootingWorkspaceHost::makeInputs(sources), f.defaults, nullptr,
                             test::plainLiveViewParts());
  host.resize(1000, 600);
  host.show();
  ShootingLiveView& view = *host.view();
  auto removal = f.adapter->workspaceAssembly()->removal();

  removal->lastExternalEditMessage = L::text("shooting.versions.external.lightroomMissing");
  // The refresh makes the view pick up the new state at once, so the dialog can be looked up on
  // the next line.
  view.refreshNow();
  // The cast gives null when the presented dialog is missing or is not a message box, so the check
  // below covers both.
  auto* message = qobject_cast<QMessageBox*>(view.presented("externalEditAlert"));
  ASSERT_NE(message, nullptr);
  // Joins both text parts of the box, so the check holds whichever of them carries the message.
  const std::string shown = (message->text() + "\n" + message->informativeText()).toStdString();
  EXPECT_NE(shown.find(L::text("shooting.versions.external.lightroomMissing")), std::string::npos) << shown;
  test::saveReceiveScreenshot(*message, "lightroom-handoff-message");
  message->accept();
  // Accepting has to empty the message, or the state would still ask for an alert the user has
  // already dismissed.
  EXPECT_FALSE(removal->lastExternalEditMessage.value());

  ShootingPhotoVersion first, second;
  first.versionID = UUID::random();
  first.displayName = "Lightroom Classic";
  second.versionID = UUID::random();
  second.displayName = "Lightroom";
  // Two candidates make four buttons in all: one for each name, one for a new version and one for
  // cancel.
  removal->lightroomVersionPickCandidates = std::vector<ShootingPhotoVersion>{first, second};
  view.refreshNow();
  auto* pick = qobject_cast<QMessageBox*>(view.presented("lightroomPickAlert"));
  ASSERT_NE(pick, nullptr);
  std::vector<std::string> buttons;
  for (auto* button : pick->buttons()) buttons.push_back(button->text().toStdString());
  // QMessageBox arranges its buttons by platform and role, so both lists are sorted. Comparing
  // them whole also catches an extra button.
  std::sort(buttons.begin(), buttons.end());
  std::vector<std::string> expected = {"Lightroom Classic", "Lightroom",
                                       L::text("shooting.versions.action.lightroomNew"),
                                       L::text("common.cancel")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(buttons, expected);
  test::saveReceiveScreenshot(*pick, "lightroom-version-pick");
  pick->reject();
  // Rejecting the dialog clears the candidates, which ends the pick without choosing a version.
  EXPECT_TRUE(removal->lightroomVersionPickCandidates.value().empty());
}

}  // namespace
}  // namespace kelmora
