// Guards the restart of a USB session: a snapshot missing a required key or with another date form
// must read as no snapshot (never a half session), one written must read back whole, and the restore
// policy must resume exactly the sessions with something still to come.

#include "Mac/CameraTransfer/USBSessionSnapshot.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

TEST(USBSessionSnapshot, WrittenSnapshotReadsBackAndBrokenOnesReadAsNone) {
  test::TempDir dir;
  USBSessionSnapshot snapshot;
  snapshot.session.sessionID = UUID::random();
  snapshot.session.startedAt = Date::fromSecondsSince1970(1'800'000'000);
  snapshot.session.sourceDeviceID = "phone";
  snapshot.session.sourceDisplayName = "Phone";
  snapshot.session.destinationMacID = "mac";
  snapshot.session.destinationID = "dest";
  snapshot.session.filenamePrefix = "Studio_";
  snapshot.filenames = {"img_0001.heic", "img_0002.heic"};
  const auto file = dir / "usb-shooting-session.json";
  snapshot.write(file);
  auto read = USBSessionSnapshot::read(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->session, snapshot.session);
  EXPECT_EQ(read->filenames, snapshot.filenames);
  EXPECT_FALSE(read->completed);

  const std::string valid =
      R"("sessionID":"0B7E4C2A-91D3-4F60-8A1B-5C6D7E8F9012","sourceDeviceID":"p",)"
      R"("sourceDisplayName":"P","destinationMacID":"m","destinationID":"d","filenames":[])";
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  } cases[] = {
      {"complete", "{" + valid + R"(,"startedAt":"2027-01-15T08:00:00Z","completed":false})", true},
      {"missing completed", "{" + valid + R"(,"startedAt":"2027-01-15T08:00:00Z"})", false},
      {"fractional date", "{" + valid + R"(,"startedAt":"2027-01-15T08:00:00.250Z","completed":false})",
       false},
      {"not json", "{", false},
  };
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    EXPECT_EQ(USBSessionSnapshot::read(file).has_value(), c.decodes) << c.name;
  }
}

TEST(ICBGRestorePolicy, ResumesWhileSomethingIsOutstandingOrMissing) {
  struct Case {
    std::size_t names, received, outstanding;
    ICBGRestoreAction action;
  } cases[] = {
      {12, 12, 0, ICBGRestoreAction::retire},
      {12, 11, 0, ICBGRestoreAction::restoreQuietly},
      {12, 12, 1, ICBGRestoreAction::restoreQuietly},
      {0, 0, 0, ICBGRestoreAction::retire},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ICBGRestorePolicy::action(c.names, c.received, c.outstanding), c.action)
        << c.names << "/" << c.received << "/" << c.outstanding;
  }
}

}  // namespace
}  // namespace kelmora
