// Guards the shooting queries: the capture-started rule, the repair of the reference selection (which
// reports a change exactly when one happened, so the store writes only then) and the selection order
// culling works in.
#include "Shared/Session/LiveShootingSession.hpp"

#include "tests/Shared/Session/ShootingFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using fixture::uuid;

// A session with nothing but an ID, so each test sets just the fields it depends on.
LiveShootingSession bare() {
  LiveShootingSession s;
  s.sessionID = uuid(1);
  return s;
}

TEST(LiveShootingQueries, GroupsAndUnassignedPhotos) {
  auto s = bare();
  // Two groups share an ID on purpose: the look-up returns the first in stored order.
  s.groups = {{uuid(10), "first", {}, 0, {}}, {uuid(10), "second", {}, 1, {}}};
  EXPECT_EQ(s.group(uuid(10))->displayName, "first");
  EXPECT_EQ(s.group(uuid(11)), nullptr);
  s.photos = {fixture::photo(0, uuid(10)), fixture::photo(1, std::nullopt), fixture::photo(2, uuid(10))};
  EXPECT_EQ(s.photosIn(uuid(10)).size(), 2u);
  // Passing no group asks for the unassigned photos; an unknown group gives an empty result, not
  // those.
  EXPECT_EQ(s.photosIn(std::nullopt).size(), 1u);
  EXPECT_TRUE(s.photosIn(uuid(99)).empty());
  EXPECT_EQ(s.unassignedCount(), 1);
}

// Each variant starts from a copy of the same session, so one trigger at a time is tested.
TEST(LiveShootingQueries, CaptureHasStarted) {
  auto s = bare();
  auto imported = fixture::photo(0, std::nullopt);
  imported.origin = LiveShootingPhotoOrigin::fileImport;
  // Imported files alone, however many, do not start capture.
  s.photos = {imported, imported};
  EXPECT_FALSE(s.captureHasStarted());
  auto live = fixture::photo(1, std::nullopt);
  // A photo without an origin counts as captured, not imported.
  live.origin.reset();
  auto withLive = s;
  withLive.photos.push_back(live);
  EXPECT_TRUE(withLive.captureHasStarted());
  auto activated = s;
  activated.activeGroupGeneration = 1;
  EXPECT_TRUE(activated.captureHasStarted());
  auto joined = s;
  joined.participants.push_back({"d", {}, "iPhone", LiveShootingConnectionState::connected, {}, {}});
  EXPECT_TRUE(joined.captureHasStarted());
}

// The result says whether anything was altered, and the selection keeps its order.
TEST(LiveShootingQueries, NormalizeReferenceSelection) {
  const UUID A = uuid(1), B = uuid(2), C = uuid(3);
  struct Case {
    const char* name;
    std::optional<std::vector<UUID>> selected;
    std::optional<UUID> active;
    std::set<UUID> existing;
    std::optional<std::vector<UUID>> expectedSelected;
    std::optional<UUID> expectedActive;
    bool changed;
  };
  // In the first case A, B, A, C loses the missing B and the second A, leaving A, C; the active B
  // goes as well. An empty list turning absent counts as a change, and an active reference is
  // dropped when it is not selected, even if it exists.
  const Case cases[] = {
      {"duplicates and missing", std::vector{A, B, A, C}, B, {A, C}, std::vector{A, C}, std::nullopt, true},
      {"nothing to do", std::vector{A}, A, {A}, std::vector{A}, A, false},
      {"empty list becomes absent", std::vector<UUID>{}, std::nullopt, {A}, std::nullopt, std::nullopt, true},
      {"active without list", std::nullopt, A, {A}, std::nullopt, std::nullopt, true},
      {"absent stays absent", std::nullopt, std::nullopt, {A}, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto s = bare();
    s.selectedReferenceIDs = c.selected;
    s.activeReferenceID = c.active;
    EXPECT_EQ(s.normalizeReferenceSelection(c.existing), c.changed) << c.name;
    EXPECT_EQ(s.selectedReferenceIDs, c.expectedSelected) << c.name;
    EXPECT_EQ(s.activeReferenceID, c.expectedActive) << c.name;
  }
}

TEST(LiveShootingQueries, SelectionOrderByTimeThenPhotoID) {
  auto s = bare();
  // Without a capture date the photo sorts by its received time.
  auto make = [](const char* id, std::optional<double> capture, double received) {
    auto p = fixture::photo(0, std::nullopt);
    p.photoID = id;
    p.captureDate = capture ? std::optional(fixture::at(*capture)) : std::nullopt;
    p.receivedAt = fixture::at(received);
    return p;
  };
  // The times give 10 for a and b, 20 for noCapture through its received date, 30 for c and 40 for
  // the rest. By raw bytes the decomposed form would come before z, so its place after z shows
  // that the comparison works on the composed letter.
  s.photos = {make("c", 30, 0),       make("noCapture", std::nullopt, 20),
              make("b", 10, 0),       make("a", 10, 0),
              make("e\u0301", 40, 0), make("\u00e9", 40, 0),
              make("z", 40, 0)};
  std::vector<std::string> ids;
  for (const auto& p : s.allPhotosInSelectionOrder()) ids.push_back(p.photoID);
  // NFD and NFC forms of "é" compare equal and keep their stored order, after "z".
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "noCapture", "c", "z", "e\u0301", "\u00e9"}));
  // An unknown group gives an empty list here too.
  EXPECT_TRUE(s.photosInSelectionOrder(uuid(5)).empty());
}

}  // namespace
}  // namespace kelmora
