// Guards the RAW cache's make-room rule: evicting the selection's images while older ones could go,
// evicting the image being stored or one a viewer still shows, or freeing more than needed.
#include "Shared/Viewer/ShootingRawCacheMakeRoomPolicy.hpp"

#include <gtest/gtest.h>

#include "Shared/Viewer/ShootingPreviewPolicy.hpp"

namespace kelmora {
namespace {

using Entry = ShootingRawCacheMakeRoomEntry;

// Keeps the order of the victims, so the order of eviction is checked too.
std::vector<std::string> keys(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.key);
  return out;
}

TEST(ShootingRawCacheMakeRoomPolicy, OldestFirstSparingProtectedIncomingAndLeased) {
  const std::string key = ShootingPreviewPolicy::photoKey("sel");
  struct Case {
    std::string name;
    // The caller passes the entries oldest first; the policy picks from the front.
    std::vector<Entry> ordered;
    std::int64_t tracked, needed;
    std::string incoming;
    std::set<std::string> protect;
    std::set<std::string> leased;
    std::vector<std::string> victims;
  };
  // The capacity is 100, so tracked plus needed minus 100 must be freed: 90 + 20 leaves 10, and
  // "A" alone covers it. If sparing the protected photos does not free enough, a second pass takes
  // them as well, oldest first. Incoming and leased entries stay out of both passes, even when the
  // need then cannot be met.
  const std::vector<Case> cases = {
      {"oldest only", {{"A", 30, "a"}, {"B", 30, "b"}}, 90, 20, "N", {}, {}, {"A"}},
      {"protected spared", {{"A", 30, "a"}, {"B", 30, "b"}}, 90, 20, "N", {"a"}, {}, {"B"}},
      {"relaxed pass", {{"A", 30, "a"}, {"B", 30, "b"}}, 90, 20, "N", {"a", "b"}, {}, {"A"}},
      {"fits already", {{"A", 30, "a"}}, 50, 20, "N", {}, {}, {}},
      {"incoming and leased never", {{"N", 50, "n"}, {"L", 50, "l"}}, 100, 50, "N", {}, {"L"}, {}},
      {"unmeetable takes all removable", {{"A", 10, "a"}, {"L", 80, "l"}}, 90, 100, "N", {}, {"L"}, {"A"}},
      {"photo key with stamp protected",
       {{"K", 50, key + "_12_3"}, {"X", 50, key + "-x"}},
       100,
       50,
       "N",
       {"sel"},
       {},
       {"X"}},
  };
  for (const auto& c : cases) {
    // Leases are asked for by cache key, while protection goes by photo id.
    const auto victims = ShootingRawCacheMakeRoomPolicy::selectVictims(
        c.ordered, c.tracked, c.needed, 100, c.incoming, c.protect,
        [&](const std::string& k) { return c.leased.contains(k); });
    EXPECT_EQ(keys(victims), c.victims) << c.name;
  }
  // A negative cost is stored as 0, so it cannot lower the sum of freed bytes.
  EXPECT_EQ(Entry("k", -5, "p").cost, 0);
}

}  // namespace
}  // namespace kelmora
