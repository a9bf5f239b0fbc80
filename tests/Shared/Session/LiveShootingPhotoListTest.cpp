// Guards the look-up of a photo by ID through the photos' index: after any change to the list (appends
// past the index's growth, erases, inserts, a sort, an ID changed in place, a whole new list, a swap, a
// copy changed on its own) it must find exactly what a walk finds, the first photo with the ID where
// IDs repeat, and nothing for an ID no photo has; and the list must write the same JSON as the vector.
#include "Shared/Session/LiveShootingPhotoList.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Session/LiveShootingSession.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kelmora {
namespace {

LiveShootingPhoto photoWithID(unsigned i, std::string id) {
  auto photo = fixture::photo(i, std::nullopt);
  photo.photoID = std::move(id);
  return photo;
}

LiveShootingPhotoList listOf(unsigned count) {
  LiveShootingPhotoList list;
  for (unsigned i = 0; i < count; ++i) list.push_back(fixture::photo(i, std::nullopt));
  return list;
}

// What a walk finds: the first photo with the ID in stored order.
const LiveShootingPhoto* walked(const LiveShootingPhotoList& list, const std::string& id) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.photoID == id; });
  return it == list.end() ? nullptr : &*it;
}

// Every ID the list holds, a few it never held, and the IDs given.
void expectFindsAsAWalk(const LiveShootingPhotoList& list, const std::vector<std::string>& alsoAsk = {}) {
  std::vector<std::string> ids = alsoAsk;
  for (const auto& photo : list) ids.push_back(photo.photoID);
  for (unsigned i = 0; i < 5; ++i) ids.push_back(fixture::photoID(100'000 + i));
  ids.push_back("");
  for (const auto& id : ids) EXPECT_EQ(list.find(id), walked(list, id)) << id;
}

struct Change {
  const char* name;
  std::function<void(LiveShootingPhotoList&)> apply;
  std::vector<std::string> alsoAsk;  // IDs the change removed or renamed away
};

TEST(LiveShootingPhotoList, FindsWhatAWalkFindsAfterEveryKindOfChange) {
  const std::vector<Change> changes{
      {"appends past the index's growth",
       [](auto& l) {
         for (unsigned i = 40; i < 400; ++i) l.push_back(fixture::photo(i, std::nullopt));
       }},
      {"emplaced appends", [](auto& l) { l.emplace_back(fixture::photo(41, std::nullopt)); }},
      {"erase from the middle", [](auto& l) { l.erase(l.cbegin() + 3); }, {fixture::photoID(3)}},
      {"erase a range", [](auto& l) { l.erase(l.cbegin(), l.cbegin() + 10); }, {fixture::photoID(0)}},
      {"insert at the front", [](auto& l) { l.insert(l.cbegin(), fixture::photo(77, std::nullopt)); }},
      {"sort backwards through mutable iterators",
       [](auto& l) {
         std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.photoID > b.photoID; });
       }},
      {"ID changed through an element", [](auto& l) { l[5].photoID = "renamed"; }, {fixture::photoID(5)}},
      {"ID changed through a mutable find",
       [](auto& l) { l.find(fixture::photoID(6))->photoID = "renamed"; },
       {fixture::photoID(6)}},
      {"ID changed through back()", [](auto& l) { l.back().photoID = "renamed"; }, {fixture::photoID(19)}},
      {"ID changed through the vector",
       [](auto& l) { l.vector()[0].photoID = "renamed"; },
       {fixture::photoID(0)}},
      {"erase_if on the vector",
       [](auto& l) {
         std::erase_if(l.vector(), [](const auto& p) { return p.photoID == fixture::photoID(2); });
       },
       {fixture::photoID(2)}},
      {"pop_back", [](auto& l) { l.pop_back(); }, {fixture::photoID(19)}},
      {"a new vector",
       [](auto& l) { l = std::vector{fixture::photo(50, std::nullopt)}; },
       {fixture::photoID(1)}},
      {"a new list", [](auto& l) { l = listOf(3); }, {fixture::photoID(10)}},
      {"cleared", [](auto& l) { l.clear(); }, {fixture::photoID(1)}},
      {"swapped with another list",
       [](auto& l) {
         auto other = listOf(30);
         (void)other.find(fixture::photoID(25));
         l.swap(other);
         EXPECT_EQ(other.find(fixture::photoID(25)), nullptr);
         expectFindsAsAWalk(other);
       }},
      {"a repeated ID, then its first photo removed",
       [](auto& l) {
         l.push_back(photoWithID(90, fixture::photoID(4)));
         EXPECT_EQ(l.find(fixture::photoID(4)), &l[4]);
         l.erase(l.cbegin() + 4);
         EXPECT_EQ(l.find(fixture::photoID(4)), &l[l.size() - 1]);
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    auto list = listOf(20);
    ASSERT_NE(list.find(fixture::photoID(7)), nullptr);  // the index is built before the change
    change.apply(list);
    expectFindsAsAWalk(list, change.alsoAsk);
  }
}

TEST(LiveShootingPhotoList, CopiesAndMovesKeepTheirOwnIndex) {
  auto original = listOf(20);
  ASSERT_NE(original.find(fixture::photoID(3)), nullptr);
  auto copy = original;
  copy[3].photoID = "renamed";
  copy.push_back(fixture::photo(30, std::nullopt));
  expectFindsAsAWalk(copy, {fixture::photoID(3)});
  expectFindsAsAWalk(original, {"renamed", fixture::photoID(30)});
  EXPECT_EQ(original.find(fixture::photoID(3)), &original[3]);

  auto moved = std::move(copy);
  expectFindsAsAWalk(moved, {fixture::photoID(3)});
  copy = listOf(2);  // a moved-from list is usable again
  expectFindsAsAWalk(copy, {fixture::photoID(5)});
}

TEST(LiveShootingPhotoList, TheSessionWritesAndComparesAsWithTheVector) {
  auto session = fixture::fullShooting();
  ASSERT_FALSE(session.photos.empty());
  const std::string& first = session.photos.front().photoID;
  ASSERT_NE(std::as_const(session).photo(first), nullptr);  // an index built changes nothing written
  const auto text = encodeJson(session);
  ASSERT_TRUE(text);
  auto asVector = nlohmann::json::parse(*text);
  nlohmann::json photos;
  JsonCoder<std::vector<LiveShootingPhoto>>::write(photos, session.photos.vector());
  EXPECT_EQ(asVector["photos"], photos);

  const auto decoded = decodeJson<LiveShootingSession>(*text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, session);  // one with its index built, one without
  EXPECT_EQ(decoded->photo(first), &decoded->photos.front());
}

}  // namespace
}  // namespace kelmora
