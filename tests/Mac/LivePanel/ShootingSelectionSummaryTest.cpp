// Guards the culling summary of a group against counting selections below the final level or rejected
// photos as selected, offering "resume" for a finished round, mixing groups, and losing the photos
// without a group.

#include "Mac/LivePanel/ShootingSelectionSummary.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"

namespace kelmora {
namespace {

using Progress = ShootingSelectionProgress;
using Entry = ShootingSelectionEntry;

// Photos g1 to g3 belong to the one group, u1 and u2 to none. Marks and cursors stay unset until a
// case adds them, so a fresh instance stands for a shooting nobody has judged.
struct Shooting {
  LiveShootingSession session;
  UUID group = UUID::random();
  Shooting() {
    session.sessionID = UUID::random();
    session.groups = {{group, "Ceremony", Date(), 0, {}}};
    for (const auto* id : {"g1", "g2", "g3", "u1", "u2"}) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      // The first letter of the ID decides the group, so an added photo must follow the same
      // naming.
      if (id[0] == 'g') photo.groupID = group;
      session.photos.push_back(photo);
    }
  }
  // Creates the map on first use; marking the same photo again replaces its earlier mark.
  void mark(const std::string& id, PhotoSelectionState state, std::int64_t level) {
    if (!session.selections) session.selections.emplace();
    (*session.selections)[id] = PortablePhotoSelection{state, level};
  }
  // The key comes from the engine, so a cursor set by hand sits under the key a real round uses.
  // No group ID gives the key for photos without a group.
  void cursor(const std::optional<UUID>& groupID, PhotoSelectionPhase phase) {
    PhotoSelectionCursor c;
    c.phase = phase;
    if (!session.selectionCursors) session.selectionCursors.emplace();
    (*session.selectionCursors)[PhotoSelectionEngine::groupKey(groupID)] = c;
  }
};

TEST(ShootingSelectionSummary, Cases) {
  using S = PhotoSelectionState;
  const struct Case {
    const char* name;
    std::function<void(Shooting&)> setup;
    bool unassigned;
    ShootingSelectionSummary expected;
  } cases[] = {
      {"nothing judged, no cursor", [](Shooting&) {}, false, {0, Entry::start, {Progress::NotStarted{}}}},
      {"rejected by hand, no cursor",
       [](Shooting& s) {
         // Marks alone are enough here: two judged photos give Finished{2, 0} though no cursor
         // exists and g3 is still open.
         s.mark("g1", S::rejected, 0);
         s.mark("g2", S::rejected, 1);
       },
       false,
       {0, Entry::edit, {Progress::Finished{2, 0}}}},
      {"only the final level counts as selected",
       [](Shooting& s) {
         // The highest level is 2, so g1 counts and g2, selected at level 1, does not. All three
         // are judged, hence Finished{3, 1}.
         s.mark("g1", S::selected, 2);
         s.mark("g2", S::selected, 1);
         s.mark("g3", S::rejected, 2);
         s.cursor(s.group, PhotoSelectionPhase::completed);
       },
       false,
       {1, Entry::edit, {Progress::Finished{3, 1}}}},
      {"a completed round is edited, not resumed",
       [](Shooting& s) {
         // Level 1 is the final level here because no mark goes higher, so g1 counts as selected.
         s.mark("g1", S::selected, 1);
         s.cursor(s.group, PhotoSelectionPhase::roundCompleted);
       },
       false,
       {1, Entry::edit, {Progress::Finished{1, 1}}}},
      {"another group's marks do not count",
       [](Shooting& s) {
         // Both the mark and the completed cursor belong to the photos without a group, while the
         // summary is asked for the group.
         s.mark("u1", S::selected, 1);
         s.cursor(std::nullopt, PhotoSelectionPhase::completed);
       },
       false,
       {0, Entry::start, {Progress::NotStarted{}}}},
      {"photos without a group under \"unassigned\"",
       [](Shooting& s) {
         s.mark("u1", S::selected, 1);
         s.mark("u2", S::rejected, 1);
         s.cursor(std::nullopt, PhotoSelectionPhase::completed);
       },
       true,
       {1, Entry::edit, {Progress::Finished{2, 1}}}},
  };
  for (const Case& c : cases) {
    // A new shooting per case keeps marks and cursors from leaking into the next row.
    Shooting s;
    c.setup(s);
    const auto groupID = c.unassigned ? std::nullopt : std::optional(s.group);
    EXPECT_EQ(ShootingSelectionSummary::make(groupID, s.session), c.expected) << c.name;
  }
}

TEST(ShootingSelectionSummary, ARunningCullingIsResumedWithTheEnginesProgress) {
  Shooting s;
  PhotoSelectionWorkspace workspace;
  const std::string key = PhotoSelectionEngine::groupKey(s.group);
  workspace = PhotoSelectionEngine::start(key, s.group, {"g1", "g2", "g3"}, workspace, Date());
  // One decision out of three photos leaves the round unfinished, which is what makes the entry
  // "resume".
  workspace = PhotoSelectionEngine::decide(PhotoSelectionDecisionKind::keepCurrent, key, workspace, Date());
  s.session.selections = workspace.selections;
  s.session.selectionCursors = workspace.cursors;
  // The expected numbers are taken from the engine, not written out, so the summary must agree
  // with it even if its way of counting changes.
  const auto expected = PhotoSelectionEngine::progress(key, workspace);
  // Without this, an empty 0 of 0 progress could match and prove nothing.
  ASSERT_GT(expected.total, 0);
  const auto summary = ShootingSelectionSummary::make(s.group, s.session);
  EXPECT_EQ(summary.entry, Entry::resume);
  EXPECT_EQ(summary.progress, (Progress{Progress::Running{expected.done, expected.total}}));

  // The snapshot carries the same summary per group.
  const LiveShootingMacStatus status(s.session, {});
  // Stops the test before groups[0] is read from an empty list.
  ASSERT_EQ(status.groups.size(), 1u);
  EXPECT_EQ(status.groups[0].selection, summary);
}

}  // namespace
}  // namespace kelmora
