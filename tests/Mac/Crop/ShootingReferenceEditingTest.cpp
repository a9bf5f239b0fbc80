// Guards the crop editor's reference against a line shown for another photo or shooting, a new
// reference made for every move of the line, a failed write or delete that the editor shows as done, and
// undo steps that restore another record than the one written before, or outlive the editor.

#include "Mac/Crop/ShootingReferenceEditing.hpp"

#include <gtest/gtest.h>

#include "Platform/Undo/UndoManager.hpp"

namespace kelmora {
namespace {

// The editing's host is the fixture: a library in memory whose writes answer at once (or fail while
// not `writable`), with the test's undo manager.
class ShootingReferenceEditingTest : public ::testing::Test, public ShootingReferenceEditingHost {
 protected:
  UUID shooting = UUID::random();
  std::vector<StandardizationReference> library;
  bool writable = true;
  // Counts the writes asked for, refused ones included, because save() adds to it before it looks
  // at `writable`.
  int saves = 0;
  mutable UndoManager undo;  // the host hands it out from a const member
  int restored = 0;
  // Declared after the library and the undo manager, so it is destroyed first and can still reach
  // the manager when it takes its steps off.
  ShootingReferenceEditing editing{this};

  std::optional<UUID> shownSession() const override { return shooting; }
  std::vector<StandardizationReference> referenceCatalog() const override { return library; }
  void save(const StandardizationReference& reference, Done done) override {
    ++saves;
    if (!writable) return done(false);
    // Replaces by id, so a reference that is saved again stays one record and moves to the end of
    // the list. `done` runs before save() returns, which lets the tests check the result on the
    // next line.
    std::erase_if(library, [&](const auto& r) { return r.id == reference.id; });
    library.push_back(reference);
    done(true);
  }
  void remove(const StandardizationReference& reference, Done done) override {
    if (!writable) return done(false);
    // Answers true when a record was really erased; an id the library does not hold counts as a
    // failed delete.
    done(std::erase_if(library, [&](const auto& r) { return r.id == reference.id; }) > 0);
  }
  Date now() const override { return Date::now(); }
  UndoManager* undoManager() const override { return &undo; }
  std::string undoName() const override { return "Reference"; }

  // The tests tell the records apart by `startX`, and `updated`, in seconds, decides which is the
  // latest.
  StandardizationReference madeFrom(std::optional<UUID> session, std::string photo, double startX,
                                    std::int64_t updated) {
    StandardizationReference r;
    r.id = UUID::random();
    r.name = photo;
    r.sourceSessionID = session;
    r.sourcePhotoID = photo;
    r.referenceEdge = StandardizationReferenceEdge{startX, 0.5, 0.9, 0.5};
    r.updatedAt = Date::fromSecondsSince1970(static_cast<double>(updated));
    return r;
  }
};

TEST_F(ShootingReferenceEditingTest, OpensTheLatestReferenceMadeFromThisPhotoOfThisShooting) {
  // The two records from 300 s are newer but belong to another shooting (0.2) or another photo
  // (0.3). Of the two that match, 200 s beats 100 s, so 0.4 is expected.
  library = {madeFrom(shooting, "A", 0.1, 100), madeFrom(UUID::random(), "A", 0.2, 300),
             madeFrom(shooting, "B", 0.3, 300), madeFrom(shooting, "A", 0.4, 200)};
  editing.open("A", "A.JPG");
  ASSERT_TRUE(editing.edge());
  EXPECT_EQ(editing.edge()->startX, 0.4);
  // Opening a photo without a reference also clears the one shown before.
  editing.open("C", std::nullopt);
  EXPECT_FALSE(editing.reference());
}

TEST_F(ShootingReferenceEditingTest, TheFirstLineMakesAReferenceAndLaterOnesMoveIt) {
  editing.open("A", "DSCF0001.JPG");
  ASSERT_TRUE(editing.setEdge({0.1, 0.2, 0.8, 0.3}));
  ASSERT_EQ(library.size(), 1u);
  // A copy, because the next save erases and re-adds the record in the library.
  const auto made = library.front();
  EXPECT_EQ(made.name, "DSCF0001.JPG");
  EXPECT_EQ(made.sourceSessionID, shooting);
  EXPECT_EQ(made.sourcePhotoID, "A");
  EXPECT_EQ(made.createdAt, made.updatedAt);

  ASSERT_TRUE(editing.setEdge({0.1, 0.2, 1.4, 0.3}));  // stored form: the end clamped into the photo
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(library.front().id, made.id);
  EXPECT_EQ(library.front().referenceEdge->endX, 1);
  // The ends are 0.005 apart, too short to count as a line. It is turned down before the host is
  // asked, so the count below stays at the two earlier writes.
  EXPECT_FALSE(editing.setEdge({0.1, 0.2, 0.105, 0.2})) << "shorter than a line";
  EXPECT_EQ(saves, 2);
}

TEST_F(ShootingReferenceEditingTest, AFailedWriteOrDeleteKeepsWhatIsInTheLibrary) {
  std::vector<std::pair<bool, bool>> answers;  // written, removal
  editing.onWritten = [&](bool written, bool removal) { answers.emplace_back(written, removal); };
  editing.open("A", std::nullopt);
  ASSERT_TRUE(editing.setEdge({0.1, 0.2, 0.8, 0.3}));
  writable = false;
  // True says the write was passed to the host, not that it succeeded; the outcome arrives through
  // onWritten.
  EXPECT_TRUE(editing.setEdge({0.5, 0.5, 0.9, 0.9})) << "the write is asked for";
  EXPECT_EQ(editing.edge()->startX, 0.1) << "and its failure shows what the library holds";
  EXPECT_TRUE(editing.remove());
  EXPECT_TRUE(editing.reference());
  // One answer for each request, in order: the first line written, the second line refused, the
  // delete refused.
  EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}}));
  EXPECT_EQ(undo.undoActionName(), "Reference");
  writable = true;
  // A single undo empties the library, so the refused line and the refused delete left no steps in
  // between.
  undo.undo();
  EXPECT_TRUE(library.empty()) << "only the write that reached the library is a step";
  undo.redo();
  EXPECT_TRUE(editing.remove());
  EXPECT_FALSE(editing.reference());
  EXPECT_TRUE(library.empty());
  // With no reference left there is nothing to ask the host for, so the call itself returns false.
  EXPECT_FALSE(editing.remove());
}

// Three corners, a flag for each, and a finer path through the same corners with one extra point
// at (0.5, 0.95) between the second and third. `x` moves the first corner in both lists, so they
// stay in agreement.
StandardizationReferenceContour triangle(double x) {
  return {{{x, 0.1}, {0.9, 0.9}, {0.1, 0.9}},
          {false, false, true},
          {{x, 0.1}, {0.9, 0.9}, {0.5, 0.95}, {0.1, 0.9}}};
}

TEST_F(ShootingReferenceEditingTest, EveryWrittenChangeIsOneUndoStepThatPutsBackTheRecordBefore) {
  editing.onRestored = [this] { ++restored; };
  editing.open("A", std::nullopt);
  ASSERT_TRUE(editing.setEdge({0.1, 0.2, 0.8, 0.3}));
  ASSERT_TRUE(editing.setContour(triangle(0.5)));
  const StandardizationReferenceBrushMask mask{{{{{0.5, 0.5}}, 0.05, StandardizationBrushMode::add}}};
  ASSERT_TRUE(editing.setBrush(mask));
  // Setting the outline marked it as traced by lasso, and the brush write after it kept that mark.
  EXPECT_EQ(library.front().contourOrigin, StandardizationContourOrigin::lasso);
  // Neither a write that fails nor one that changes nothing leaves a step behind.
  writable = false;
  EXPECT_TRUE(editing.setBrush(StandardizationReferenceBrushMask{{{{{0.1, 0.1}}, 0.05}}}));
  EXPECT_EQ(editing.reference()->referenceBrush, mask) << "the failed write shows what the library holds";
  writable = true;
  // The same mask again is accepted although nothing changes, so true does not promise a new step.
  EXPECT_TRUE(editing.setBrush(mask));
  EXPECT_FALSE(editing.setContour(StandardizationReferenceContour{})) << "no outline";
  // A snapshot of the record with line, outline and brush, to compare with after the redos.
  const auto full = library.front();

  // Steps come off newest first: the brush, then the outline, then the reference itself, because
  // the first line created it and there is no earlier record to put back.
  undo.undo();
  EXPECT_FALSE(library.front().referenceBrush);
  EXPECT_EQ(library.front().contour, triangle(0.5));
  EXPECT_FALSE(editing.reference()->referenceBrush) << "the editor shows the record put back";
  undo.undo();
  EXPECT_FALSE(library.front().contour);
  EXPECT_TRUE(library.front().referenceEdge);
  undo.undo();
  EXPECT_TRUE(library.empty()) << "the reference the first line made goes again";
  EXPECT_FALSE(editing.reference());
  EXPECT_FALSE(undo.canUndo());
  // One call for each undo; the writes, failed or not, did not trigger it.
  EXPECT_EQ(restored, 3);

  // Three redos rebuild the record in the order it was made, and it has to equal the snapshot as a
  // whole.
  for (int i = 0; i < 3; ++i) undo.redo();
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(library.front(), full);
  EXPECT_EQ(editing.reference(), full);
  EXPECT_EQ(undo.undoActionName(), "Reference");

  // Deleting is undone too.
  ASSERT_TRUE(editing.remove());
  undo.undo();
  EXPECT_EQ(library, std::vector{full});
  EXPECT_EQ(editing.reference(), full);
}

TEST_F(ShootingReferenceEditingTest, AClosedEditorTakesItsStepsOffTheUndoManager) {
  {
    // A second editor on the same host and undo manager. The fixture's own editor writes nothing
    // in this test, so the steps seen here belong to this one.
    ShootingReferenceEditing other{this};
    other.open("A", std::nullopt);
    ASSERT_TRUE(other.setEdge({0.1, 0.2, 0.8, 0.3}));
    EXPECT_TRUE(undo.canUndo());
  }
  // The manager outlives the editor, so a step left behind would call into an object that no
  // longer exists.
  EXPECT_FALSE(undo.canUndo());
}

}  // namespace
}  // namespace kelmora
