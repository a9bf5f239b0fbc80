// Guards the rule that moves the main window on receiver events: only a new folder session with a real
// device identifier shows the receive view, and only a created live shooting opens a workspace.
#include "Shared/Shell/MacShootingNavigation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelmora {
namespace {

using namespace MacShootingNavigation;

TEST(MacShootingNavigationTest, MapsEventsToRequests) {
  const UUID session = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  struct Case {
    MacShootingNavigationEvent event;
    MacShootingNavigationRequest expected;
  };
  const std::vector<Case> cases{
      {FolderSessionStarted{"  phone-1\n", true}, ShowReceive{"phone-1"}},
      {FolderSessionStarted{"phone-1", true}, ShowReceive{"phone-1"}},
      {FolderSessionStarted{" \t\n ", true}, None{}},
      {FolderSessionStarted{"", true}, None{}},
      {FolderSessionStarted{"phone-1", false}, None{}},
      {LiveSessionCreated{session}, OpenLiveWorkspace{session}},
      {LiveSessionCreated{UUID()}, OpenLiveWorkspace{UUID()}},
      {FolderPhotoReceived{}, None{}},
      {LiveSessionCreationFailed{}, None{}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(request(cases[i].event), cases[i].expected) << "case " << i;
  }
}

TEST(MacShootingNavigationTest, EventsAreEqualOnlyWithEqualPayloads) {
  const MacShootingNavigationEvent a = FolderSessionStarted{"x", true};
  EXPECT_EQ(a, (MacShootingNavigationEvent{FolderSessionStarted{"x", true}}));
  EXPECT_NE(a, (MacShootingNavigationEvent{FolderSessionStarted{"x", false}}));
  EXPECT_NE(a, (MacShootingNavigationEvent{FolderSessionStarted{"y", true}}));
  EXPECT_NE(a, (MacShootingNavigationEvent{FolderPhotoReceived{}}));
}

}  // namespace
}  // namespace kelmora
