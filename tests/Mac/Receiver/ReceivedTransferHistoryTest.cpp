// Guards the received history against losing records (one bad record, an unreadable value), growing
// without bound, showing records in the wrong order, and records put back after a kill twice or out of
// order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mac/Receiver/ReceivedHistoryPath.hpp"
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"
#include "Mac/Receiver/ReceivedTransferHistoryStore.hpp"
#include "Platform/Defaults/Defaults.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// All records share the folder /p and differ by device, time and name, which is what the store
// sorts and caps by or the tests read back.
ReceivedTransferRecord record(std::string deviceID, double secondsSince1970, std::string name = "f.jpg") {
  ReceivedTransferRecord r;
  r.deviceID = std::move(deviceID);
  r.filename = std::move(name);
  r.finalPath = "/p/" + r.filename;
  r.receivedAt = Date::fromSecondsSince1970(secondsSince1970);
  return r;
}

Defaults::Bytes bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Stores made from the same defaults share what was saved, so a test can load through a second
// store and see the stored value, not something the first one still holds. dir is declared first,
// so it outlives defaults and store.
class ReceivedTransferHistoryTest : public ::testing::Test {
 protected:
  test::TempDir dir{"history"};
  std::shared_ptr<Defaults> defaults =
      std::make_shared<Defaults>("test", dir / "test.json", Defaults::Options{std::nullopt});
  ReceivedTransferHistoryStore store{defaults};
};

TEST_F(ReceivedTransferHistoryTest, KeepsTheNewestHundredPerDeviceAndSurvivesAReload) {
  ReceivedTransferHistory history;
  // This record is older than all those of the phone below, yet it must stay, because the cap
  // counts each device by itself.
  history = ReceivedTransferHistoryStore::inserting(record("other", 1), history);
  // The 101 records run from time 100 to 200 and are named "0" to "100", one more than the cap
  // holds.
  for (int i = 0; i < 101; ++i) {
    history = ReceivedTransferHistoryStore::inserting(record("phone", 100 + i, std::to_string(i)), history);
  }
  ASSERT_EQ(history["phone"].size(), 100u);
  EXPECT_EQ(history["phone"].front().filename, "100");
  EXPECT_EQ(history["phone"].back().filename, "1");  // "0" was pushed out
  EXPECT_EQ(history["other"].size(), 1u);

  // The optional fields and the half second are set so that the reload also proves that they are
  // written and read back.
  auto withDetails = record("phone", 500.5, "live.heic");
  withDetails.usedFallback = true;
  withDetails.fileSize = 42;
  withDetails.kind = MediaKind::livePhoto;
  withDetails.livePhotoPairID = "P";
  history = ReceivedTransferHistoryStore::inserting(withDetails, history);
  store.save(history);
  EXPECT_EQ(ReceivedTransferHistoryStore(defaults).load(), history);
}

// Records found again after a kill go where their time puts them, once, within the cap.
TEST_F(ReceivedTransferHistoryTest, MergedRecordsTakeTheirPlaceByTimeOnceAndWithinTheCap) {
  ReceivedTransferHistory history;
  history = ReceivedTransferHistoryStore::inserting(record("phone", 10, "a"), history);
  const auto held = record("phone", 30, "c");
  history = ReceivedTransferHistoryStore::inserting(held, history);
  const auto between = record("phone", 20, "b");
  const auto newest = record("other", 40, "d");
  // The records are passed in no special order. The one of time 20 lands between 30 and 10, held
  // is already there and is not added again, and the one for "other" opens a list for a device
  // that had none.
  history = ReceivedTransferHistoryStore::merging({between, held, newest}, history);
  ASSERT_EQ(history["phone"].size(), 3u);
  EXPECT_EQ(history["phone"][0].filename, "c");
  EXPECT_EQ(history["phone"][1].filename, "b");
  EXPECT_EQ(history["phone"][2].filename, "a");
  EXPECT_EQ(history["other"].size(), 1u);

  ReceivedTransferHistory full;
  // Times run from 100 to 199, so the list is exactly full, and a record of time 5 would be the
  // hundred and first.
  for (int i = 0; i < 100; ++i)
    full = ReceivedTransferHistoryStore::inserting(record("phone", 100 + i), full);
  const auto merged = ReceivedTransferHistoryStore::merging({record("phone", 5, "old")}, full);
  EXPECT_EQ(merged, full) << "older than the hundred kept: cut at once";
}

TEST_F(ReceivedTransferHistoryTest, StoredFormUsesReferenceDateSecondsAndSkipsRecordsThatDoNotDecode) {
  // The value is written as raw text, so the test pins the stored form itself and not just that
  // the encoder and decoder agree.
  defaults->setData(ReceivedTransferHistoryStore::standardKey, bytes(R"({
    "phone": [
      {"id": "6B29FC40-CA47-1067-B31D-00DD010662DA", "deviceID": "phone", "filename": "a.jpg",
       "finalPath": "/p/a.jpg", "receivedAt": 100.25, "usedFallback": false, "kind": "photo"},
      {"filename": "no device id"},
      {"deviceID": "phone", "kind": "sticker"},
      {"deviceID": "phone"}
    ]})"));
  const auto loaded = store.load();
  // Of the four entries two load. The one without a device id and the one with an unknown kind are
  // dropped one by one, without taking their neighbours along. The last has only a device id,
  // which is enough.
  ASSERT_EQ(loaded.at("phone").size(), 2u);
  const auto& first = loaded.at("phone")[0];
  EXPECT_EQ(first.id.string(), "6B29FC40-CA47-1067-B31D-00DD010662DA");
  EXPECT_DOUBLE_EQ(first.receivedAt.secondsSinceReferenceDate(), 100.25);
  EXPECT_EQ(first.kind, MediaKind::photo);
  const auto& bare = loaded.at("phone")[1];
  EXPECT_EQ(bare.filename, "");
  // A missing time becomes the distant past, so such a record sorts behind those with a real time.
  EXPECT_EQ(bare.receivedAt, ReceivedTransferRecord::distantPast());
  EXPECT_NE(bare.id, ReceivedTransferHistoryStore(defaults).load().at("phone")[1].id);  // fresh id per load
}

// A save writes again only the records that changed since the last one; what it stores must still be the
// whole history's own text, whatever changed in between: a record added, cut off, changed under its id,
// a device gone, names that need escaping.
TEST_F(ReceivedTransferHistoryTest, EachSaveStoresTheWholeHistorysTextWhateverChangedSinceTheLast) {
  // The name mixes a letter outside ASCII, quotes and a slash, so a text put together from single
  // records must escape just as the full encoder does.
  auto detailed = record("phone", 40.25, "Caf\u00e9 \"a\"/b.heic");
  detailed.fileSize = 7;
  detailed.kind = MediaKind::livePhoto;
  detailed.livePhotoPairID = "P/1";
  ReceivedTransferHistory history;
  // history is captured by reference, so each call saves its current state. Encoding the whole
  // history afresh gives the expected text. A failed ASSERT leaves only this lambda, and the later
  // steps still run.
  const auto stores = [&](const char* step) {
    store.save(history);
    const auto stored = defaults->data(ReceivedTransferHistoryStore::standardKey);
    ASSERT_TRUE(stored) << step;
    EXPECT_EQ(std::string(stored->begin(), stored->end()), encodeJson(history).value()) << step;
  };
  stores("empty");
  history = ReceivedTransferHistoryStore::inserting(record("phone", 10), history);
  history = ReceivedTransferHistoryStore::inserting(detailed, history);
  stores("two records");
  history = ReceivedTransferHistoryStore::inserting(record("another", 20, "x.jpg"), history);
  stores("a second device");
  // The ids stay the same while the contents change, so a save that went by ids alone would write
  // the old text of both records again.
  history["phone"].back().finalPath = "/elsewhere/f.jpg";
  history["phone"].front().usedFallback = true;
  stores("records changed under their ids");
  // These 101 records are newer than both held ones. The cap therefore cuts those two and also
  // "0", the oldest of the new ones.
  for (int i = 0; i < 101; ++i) {
    history = ReceivedTransferHistoryStore::inserting(record("phone", 100 + i, std::to_string(i)), history);
  }
  stores("the oldest cut off");
  history.erase("another");
  stores("a device gone");
  EXPECT_EQ(ReceivedTransferHistoryStore(defaults).load(), history);
}

TEST_F(ReceivedTransferHistoryTest, UnreadableValueIsKeptAsideBeforeItIsReplaced) {
  defaults->setData(ReceivedTransferHistoryStore::standardKey, bytes("[broken"));
  // A value that cannot be parsed loads as an empty history and not as an error. The save that
  // follows would overwrite it, so its bytes must first go to another key.
  EXPECT_TRUE(store.load().empty());
  store.save(ReceivedTransferHistoryStore::inserting(record("phone", 1), {}));
  EXPECT_EQ(defaults->data("receivedTransferHistory.v1.unreadable"), bytes("[broken"));
  EXPECT_EQ(store.load().at("phone").size(), 1u);
  // This time the value has the wrong type, a string instead of data. The first set-aside key is
  // taken, so the text goes under "-2" and the earlier copy survives.
  defaults->setString(ReceivedTransferHistoryStore::standardKey, "from an older version");
  EXPECT_TRUE(store.load().empty());
  store.save({});
  EXPECT_EQ(defaults->data("receivedTransferHistory.v1.unreadable-2"), bytes("from an older version"));
  store.clear();
  EXPECT_FALSE(defaults->contains(ReceivedTransferHistoryStore::standardKey));
}

TEST_F(ReceivedTransferHistoryTest, OrdersAreStableAndBreakTiesAsShown) {
  auto p = record("d", 2, "P");
  auto q = record("d", 1, "Q");
  // q and r have the same time, so their ids decide. They are fixed here and run against the order
  // in which the records are passed.
  q.id = *UUID::parse("B0000000-0000-4000-8000-000000000000");
  auto r = record("d", 1, "R");
  r.id = *UUID::parse("A0000000-0000-4000-8000-000000000000");
  auto names = [](const std::vector<ReceivedTransferRecord>& list) {
    std::string out;
    for (const auto& item : list) out += item.filename;
    return out;
  };
  // Passing order would give "QRP"; r comes first because its id starts with A and that of q with
  // B. Newest first gives "PQR", the exact reverse.
  EXPECT_EQ(names(ReceivedHistoryPresentation::oldestFirst({p, q, r})), "RQP");
  EXPECT_EQ(names(ReceivedHistoryPresentation::newestFirst({p, q, r})), "PQR");
  EXPECT_TRUE(ReceivedHistoryPresentation::oldestFirst({}).empty());

  ReceivedTransferHistory history;
  auto never = record("a", 0, "never");
  never.receivedAt = ReceivedTransferRecord::distantPast();
  // Both lists are deliberately out of order, so the result is right only if the records of all
  // devices are sorted together. At time 5 the record of device a comes before that of b, and the
  // limit cuts after sorting, which leaves b9 and a5.
  history["a"] = {never, record("a", 5, "a5")};
  history["b"] = {record("b", 5, "b5"), record("b", 9, "b9")};
  EXPECT_EQ(names(ReceivedHistoryPresentation::allRecentTransfers(history, 100)), "b9a5b5never");
  EXPECT_EQ(names(ReceivedHistoryPresentation::allRecentTransfers(history, 2)), "b9a5");
}

// A "." step is dropped and "b/.." cancels out. A file directly under the root has the folder "/",
// while an empty path or a /.file/ path has none, which is a different answer from an empty
// string.
TEST(ReceivedHistoryPathTest, NormalisesFilesAndFindsTheirFolders) {
  EXPECT_EQ(ReceivedHistoryPath::persistedFile("/a/./b/../c.jpg"), "/a/c.jpg");
  EXPECT_EQ(ReceivedHistoryPath::persistedFile(""), "");
  EXPECT_EQ(ReceivedHistoryPath::folderPath("/a/b/c.jpg"), "/a/b");
  EXPECT_EQ(ReceivedHistoryPath::folderPath("/c.jpg"), "/");
  EXPECT_EQ(ReceivedHistoryPath::folderPath(""), std::nullopt);
  EXPECT_EQ(ReceivedHistoryPath::folderPath("/.file/id=6571367.2773272/x.jpg"), std::nullopt);
}

}  // namespace
}  // namespace kelmora
