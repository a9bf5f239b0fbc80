// Guards against culling decisions in shooting.json that an earlier reader misreads: a reader of
// version 4 takes every decision for the full form, so a compact one would undo into a queue of one photo
// and no contenders. A file holding compact decisions must carry a version such a reader refuses, and a
// file without them must keep the version it reads. Also guards against the compact form losing its
// meaning on the way back in: read back, it must undo as it did before the write, and a full decision of
// an older file must stay full.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <string>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using nlohmann::json;

// A reader of version 4 written from the file's description and nothing else: a version it reads, every
// required key present with its kind, raw values from the closed lists, and the queue before starting
// with the challenger. It throws on the first thing it cannot take, naming the path, as a strict decoder
// fails the whole record (and a store of that version leaves a newer file alone).
struct StrictCullingReader {
  std::string path;

  [[noreturn]] void fail(const std::string& at, const std::string& why) const {
    throw std::runtime_error(path + at + ": " + why);
  }
  const json& require(const json& object, const std::string& key, const std::string& at) const {
    if (!object.is_object()) fail(at, "not an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) fail(at + "." + key, "required key is missing");
    return *it;
  }
  void text(const json& object, const std::string& key, const std::string& at) const {
    if (!require(object, key, at).is_string()) fail(at + "." + key, "not a string");
  }
  void integer(const json& object, const std::string& key, const std::string& at) const {
    if (!require(object, key, at).is_number_integer()) fail(at + "." + key, "not an integer");
  }
  void oneOf(const json& object, const std::string& key, const std::set<std::string>& raw,
             const std::string& at) const {
    const json& value = require(object, key, at);
    if (!value.is_string() || !raw.contains(value.get<std::string>()))
      fail(at + "." + key, "unknown raw value");
  }
  void strings(const json& value, const std::string& at) const {
    if (!value.is_array()) fail(at, "not an array");
    for (const json& item : value) {
      if (!item.is_string()) fail(at, "not an array of strings");
    }
  }
  void mark(const json& value, const std::string& at) const {
    oneOf(value, "state", {"unreviewed", "selected", "rejected"}, at);
    integer(value, "level", at);
  }
  void decision(const json& d, const std::string& at) const {
    for (const char* key : {"id", "favoriteID", "challengerID", "date", "favoriteIDBefore"}) text(d, key, at);
    integer(d, "round", at);
    integer(d, "roundSizeBefore", at);
    oneOf(d, "kind", {"keepCurrent", "keepBoth", "replaceCurrent"}, at);
    oneOf(d, "phaseBefore", {"running", "roundCompleted", "completed"}, at);
    mark(require(d, "favoriteBefore", at), at + ".favoriteBefore");
    mark(require(d, "challengerBefore", at), at + ".challengerBefore");
    const json& queue = require(d, "queueBefore", at);
    strings(queue, at + ".queueBefore");
    if (queue.empty() || queue.front() != d["challengerID"])
      fail(at + ".queueBefore", "not headed by the challenger");
    for (const char* key : {"contendersBefore", "eliminatedBefore"}) {
      if (d.contains(key)) strings(d[key], at + "." + key);
    }
    if (d.contains("selectionsBefore")) {
      for (const auto& [id, m] : d["selectionsBefore"].items()) mark(m, at + ".selectionsBefore." + id);
    }
  }
  void cursor(const json& c, const std::string& at) const {
    for (const char* key : {"id", "startedAt", "updatedAt"}) text(c, key, at);
    integer(c, "round", at);
    oneOf(c, "phase", {"running", "roundCompleted", "completed"}, at);
    for (const char* list : {"decisions", "archive"}) {
      if (!c.contains(list)) continue;
      for (std::size_t i = 0; i < c[list].size(); ++i) {
        decision(c[list][i], at + "." + list + "[" + std::to_string(i) + "]");
      }
    }
  }
  // Returns the number of decisions read, archive included.
  std::size_t shooting(const json& file) const {
    integer(file, "schemaVersion", "");
    if (file["schemaVersion"].get<std::int64_t>() > 4) fail(".schemaVersion", "newer than 4");
    std::size_t count = 0;
    for (const auto& [key, c] : require(file, "selectionCursors", "").items()) {
      cursor(c, ".selectionCursors." + key);
      count += c.value("decisions", json::array()).size() + c.value("archive", json::array()).size();
    }
    return count;
  }
};

struct CullingFileTest : ::testing::Test {
  test::TempDir dir;
  LiveShootingSession shooting = test::makeShooting("culling", 1'000);
  const std::string key = "unassigned";
  const PhotoIDList ids = {"p1", "p2", "p3", "p4", "p5"};
  Date now = Date::fromSecondsSince1970(2'000);

  CullingFileTest() {
    for (const auto& id : ids) {
      LiveShootingPhoto photo;
      photo.photoID = id;
      photo.sessionID = shooting.sessionID;
      photo.captureDate = now;
      shooting.photos.push_back(photo);
    }
  }
  PhotoSelectionWorkspace decide(PhotoSelectionDecisionKind kind, PhotoSelectionWorkspace workspace) {
    return PhotoSelectionEngine::decide(kind, key, std::move(workspace), now);
  }
  // Writes the workspace through the store's own writer and reads back the file's text and record.
  std::pair<json, LiveShootingSession> roundTrip(const PhotoSelectionWorkspace& workspace) {
    shooting.selections = workspace.selections;
    shooting.selectionCursors = workspace.cursors;
    const auto container = test::placeShooting(dir.path(), shooting);
    const std::string text = test::readText(container / "shooting.json");
    auto read = test::readShootingFile(container / "shooting.json");
    if (!read) throw std::runtime_error("this build cannot read back its own file");
    return {json::parse(text), *read};
  }
};

TEST_F(CullingFileTest, CompactDecisionsRaiseTheVersionSoThatAVersion4ReaderLeavesTheFileAlone) {
  using enum PhotoSelectionDecisionKind;
  PhotoSelectionWorkspace workspace = PhotoSelectionEngine::start(key, std::nullopt, ids, {}, now);
  // Round 1: every kind of decision, then round 2 so that round 1's decisions are archived.
  for (auto kind : {keepBoth, replaceCurrent, keepCurrent, keepBoth}) workspace = decide(kind, workspace);
  workspace = PhotoSelectionEngine::beginNextRound(key, ids, std::move(workspace), now);
  ASSERT_EQ(workspace.cursors.at(key).round, 2);
  ASSERT_TRUE(workspace.cursors.at(key).decisions.empty());

  // Only archived decisions: history no reader undoes, so the file stays at version 4 and loads there.
  {
    const auto [file, read] = roundTrip(workspace);
    EXPECT_EQ(file["schemaVersion"], 4);
    std::size_t decisions = 0;
    try {
      decisions = StrictCullingReader{}.shooting(file);
    } catch (const std::exception& e) {
      FAIL() << "a version 4 reader refuses the shooting at " << e.what() << "\n"
             << file["selectionCursors"].dump(2);
    }
    EXPECT_EQ(decisions, 4u);
  }

  workspace = decide(replaceCurrent, std::move(workspace));
  ASSERT_TRUE(workspace.cursors.at(key).decisions.at(0).isCompact());
  const auto [file, read] = roundTrip(workspace);
  EXPECT_EQ(file["schemaVersion"], LiveShootingSession::compactDecisionsSchemaVersion);
  EXPECT_EQ(read.schemaVersion, LiveShootingSession::compactDecisionsSchemaVersion);
  EXPECT_THROW(StrictCullingReader{}.shooting(file), std::runtime_error);

  // Our own reader takes the file back as it was written, and undo after the reload does what it did
  // before: the decisions stay compact, not a queue of one photo taken for the whole queue.
  ASSERT_TRUE(read.selectionCursors);
  EXPECT_EQ(*read.selectionCursors, workspace.cursors);
  const auto undone = PhotoSelectionEngine::undo(key, workspace, now);
  PhotoSelectionWorkspace reloaded;
  reloaded.selections = read.selections.value_or(PhotoSelectionMap{});
  reloaded.cursors = *read.selectionCursors;
  EXPECT_EQ(PhotoSelectionEngine::undo(key, reloaded, now), undone);
  EXPECT_GT(undone.cursors.at(key).queue.size(), 1u);
}

TEST_F(CullingFileTest, TheStoreWritesTheVersionTheContentNeedsAndLoadsBoth) {
  PhotoSelectionWorkspace workspace = PhotoSelectionEngine::start(key, std::nullopt, ids, {}, now);
  const auto compact = decide(PhotoSelectionDecisionKind::keepBoth, workspace);
  LiveShootingStore store({dir.path(), std::nullopt});
  shooting.selectionCursors = compact.cursors;
  ASSERT_TRUE(store.save(shooting));
  const auto file = dir / "Shootings" / shooting.sessionID.string() / "shooting.json";
  EXPECT_EQ(test::readShootingFile(file)->schemaVersion, 5);
  EXPECT_EQ(store.session(shooting.sessionID)->schemaVersion, 5);
  {
    LiveShootingStore reopened({dir.path(), std::nullopt});
    ASSERT_TRUE(reopened.session(shooting.sessionID));
    EXPECT_EQ(reopened.session(shooting.sessionID)->selectionCursors, compact.cursors);
  }
  // Undone, the shooting needs version 4 again and is written so.
  shooting.selectionCursors = PhotoSelectionEngine::undo(key, compact, now).cursors;
  ASSERT_TRUE(store.save(shooting));
  EXPECT_EQ(test::readShootingFile(file)->schemaVersion, 4);
}

TEST_F(CullingFileTest, AFullDecisionOfAnOlderFileStaysFullWhenItsQueueIsTheChallengerAlone) {
  // The last decision of a round meets a queue of one photo; the full form still writes both lists.
  PhotoSelectionDecision full;
  full.id = UUID::random();
  full.round = 1;
  full.favoriteID = full.favoriteIDBefore = "p1";
  full.challengerID = "p2";
  full.date = now;
  full.queueBefore = {"p2"};
  full.contendersBefore = {"p1"};
  full.roundSizeBefore = 2;
  full.selectionsBefore = PhotoSelectionMap{};
  PhotoSelectionWorkspace workspace = PhotoSelectionEngine::start(key, std::nullopt, {"p1", "p2"}, {}, now);
  workspace.cursors.at(key).decisions = {full};

  const auto [file, read] = roundTrip(workspace);
  EXPECT_NO_THROW(StrictCullingReader{}.shooting(file));
  const auto& decision = read.selectionCursors->at(key).decisions.at(0);
  EXPECT_FALSE(decision.isCompact());
  EXPECT_EQ(decision, full);
  EXPECT_EQ(file["selectionCursors"][key]["decisions"][0]["contendersBefore"], json::array({"p1"}));
}

}  // namespace
}  // namespace kelmora
