// Guards against a companion mirror whose choices do not survive a restart through the real defaults
// file: the joined shooting, the last group and the pending values, and a damaged key that a start
// would overwrite or misread.
#include "Platform/Defaults/DefaultsKeyValueStore.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Shared/LiveMirror/LiveShootingMirror.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora::defaults_key_value_store_test {
namespace {

using M = LiveShootingMirror;

// Two mirrors are run one after the other over one defaults file, as before and after a restart.
// The first test saves state through a mirror and reads it back through a new one. The second
// plants damaged values directly and checks that a mirror reads them as absent without changing
// them. The fixed identifiers let both halves compare exact values.
const UUID kShooting = *UUID::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF");
const UUID kGroup = *UUID::parse("11111111-2222-4333-8444-555555555555");
const UUID kColour = *UUID::parse("22222222-2222-4333-8444-555555555555");
const UUID kGreen = *UUID::parse("33333333-2222-4333-8444-555555555555");

// With no automatic flush delay, no timed write can run in the middle of a test, and flush()
// decides when changes reach the file.
std::shared_ptr<Defaults> open(const std::filesystem::path& file) {
  Defaults::Options options;
  options.autoFlushDelay = std::nullopt;
  return std::make_shared<Defaults>("app.kelmora", file, options);
}

LiveShootingSessionStatePayload running() {
  LiveShootingSessionStatePayload s;
  s.sessionID = kShooting;
  s.name = "Wedding";
  s.state = LiveShootingLifecycle::active;
  s.activeGroupGeneration = 3;
  s.activeGroupID = kGroup;
  s.activeGroupName = "Ceremony";
  return s;
}

// The catalogue names the attribute kColour but not kGreen, so a green value added afterwards is
// known only locally and stays pending.
LiveShootingAttributeCatalogPayload colours(std::int64_t revision) {
  return {kShooting, revision, {{kColour, "Colour", 0, std::nullopt, {}}}};
}

TEST(DefaultsKeyValueStoreTest, SecondMirrorOverTheSameFileRestoresThePhonesChoices) {
  test::TempDir dir;
  const auto file = dir / "app.kelmora.json";
  {
    auto defaults = open(file);
    DefaultsKeyValueStore store(defaults);
    M mirror(store);
    mirror.noteLink(true);
    mirror.apply(running());
    mirror.setJoined(kShooting);
    mirror.apply(colours(1));
    ASSERT_TRUE(mirror.addLocalAttributeValue(kColour, "Green", kGreen));
    // The flush puts the state on disk, and the end of this block destroys the mirror, the store
    // and the defaults. What the second mirror knows can then only come from the file.
    ASSERT_TRUE(defaults->flush());
  }
  auto defaults = open(file);
  DefaultsKeyValueStore store(defaults);
  M mirror(store);
  EXPECT_EQ(mirror.joinedSessionID(), kShooting);
  EXPECT_EQ(mirror.group(), (LiveShootingMirroredGroup{kShooting, kGroup, "Ceremony", 3}));
  EXPECT_EQ(mirror.pendingAttributeValueAdds(),
            (std::vector<LiveShootingPendingAttributeValue>{{kShooting, kColour, kGreen, "Green"}}));
  // The joined session, group and pending values are checked right after construction, while the
  // selection is checked after this explicit call.
  mirror.restorePersistedAttributeSelectionIfNeeded();
  EXPECT_EQ(mirror.attributeSelection(), (M::Selection{{kColour, kGreen}}));
}

TEST(DefaultsKeyValueStoreTest, MissingGenerationAndBadTextReadAsAbsentAndStayUntouched) {
  test::TempDir dir;
  const auto file = dir / "app.kelmora.json";
  {
    auto defaults = open(file);
    defaults->setString(M::joinedKey, "not a uuid");
    // The session is the one valid part of the group. The group must survive with it, while the
    // bad group ID and the missing name read as absent and the missing generation as 0.
    defaults->setString(M::groupSessionKey, kShooting.string());
    defaults->setString(M::groupIDKey, "also not");
    defaults->setInteger(M::pendingAttributeValuesKey, 5);  // a value of another type
    ASSERT_TRUE(defaults->flush());
  }
  auto defaults = open(file);
  DefaultsKeyValueStore store(defaults);
  M mirror(store);
  EXPECT_FALSE(mirror.joinedSessionID());
  EXPECT_EQ(mirror.group(), (LiveShootingMirroredGroup{kShooting, std::nullopt, std::nullopt, 0}));
  EXPECT_TRUE(mirror.pendingAttributeValueAdds(kShooting).empty());
  EXPECT_EQ(defaults->string(M::joinedKey), "not a uuid");
  EXPECT_EQ(defaults->string(M::groupIDKey), "also not");
  // A mirror that cleaned up damaged keys while loading would leave unsaved changes here, and the
  // next flush would overwrite the original text.
  EXPECT_FALSE(defaults->hasUnsavedChanges());
}

}  // namespace
}  // namespace kelmora::defaults_key_value_store_test
