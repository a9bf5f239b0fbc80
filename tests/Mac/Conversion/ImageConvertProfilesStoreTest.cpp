// Guards against the profiles store losing or overwriting built-in profiles, trusting a half-readable
// stored list, or writing defaults it was never asked to change.
#include "Mac/Conversion/ImageConvertProfilesStore.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace Keys = ImageConvertDefaultsKeys;

// Plants stored values as raw bytes, opens a profiles store on them, and compares what the store
// lists with what it writes back. One defaults object is shared by the store and the test, so the
// effect of each edit can be read from both sides. Stored values have to be planted before the
// store is constructed. User profiles reach the defaults, while the three built-in ones are listed
// without being written.
class ImageConvertProfilesStoreTest : public ::testing::Test {
 protected:
  // Created at the first call and returned again afterwards, so two stores opened in one test see
  // the same stored values.
  std::shared_ptr<Defaults> defaults() {
    if (!defaults_)
      defaults_ = std::make_shared<Defaults>("test", dir / "test.json", Defaults::Options{std::nullopt});
    return defaults_;
  }
  void storeData(std::string_view key, const std::string& text) {
    defaults()->setData(key, Defaults::Bytes(text.begin(), text.end()));
  }
  // A missing key gives a JSON null, which differs from a stored empty array. The deletion check
  // at the end of the editing test depends on that.
  nlohmann::json storedJSON(std::string_view key) {
    auto data = defaults()->data(key);
    return data ? nlohmann::json::parse(std::string(data->begin(), data->end())) : nlohmann::json();
  }
  const UUID webshop = ImageConvertProfile::builtIn()[0].id;
  test::TempDir dir;
  // Declared after dir and therefore destroyed before it, so the folder outlives this reference to
  // the defaults kept in it.
  std::shared_ptr<Defaults> defaults_;
};

TEST_F(ImageConvertProfilesStoreTest, FirstStartListsBuiltInsAndWritesNothing) {
  ImageConvertProfilesStore store(defaults());
  ASSERT_EQ(store.profiles()->size(), 3u);
  EXPECT_EQ((*store.profiles())[1].name, "Hohe Qualit\u00e4t");
  EXPECT_EQ((*store.profiles())[2].id.string(), "A3333333-3333-4333-8333-333333333333");
  EXPECT_EQ(*store.selectedProfileID(), webshop);
  EXPECT_EQ(*store.settings(), ImageConvertSettings::webshop());
  for (auto key : {Keys::profiles, Keys::selectedProfile, Keys::lastSettings})
    EXPECT_FALSE(defaults()->contains(key));
}

TEST_F(ImageConvertProfilesStoreTest, LoadingDropsBadListsAndForgedBuiltIns) {
  ImageConvertProfile user{UUID::random(), "Mine", ImageConvertSettings::highQuality(), false};
  // Claims to be built in under a random id. It must be dropped on loading, which leaves three
  // built-ins and "Mine", four in all.
  ImageConvertProfile forged{UUID::random(), "Forged", ImageConvertSettings::highQuality(), true};
  nlohmann::json good = nlohmann::json::array({user, forged});
  storeData(Keys::profiles, good.dump());
  storeData(Keys::lastSettings, "not json");
  defaults()->setString(Keys::selectedProfile, user.id.string());
  {
    ImageConvertProfilesStore store(defaults());
    ASSERT_EQ(store.profiles()->size(), 4u);
    EXPECT_EQ(store.profiles()->back(), user);
    EXPECT_EQ(*store.selectedProfileID(), user.id);
    EXPECT_EQ(*store.settings(), user.settings) << "undecodable last settings fall back to the selection";
  }
  nlohmann::json bad = good;
  // Without this key "Mine" can no longer be decoded, and "Forged" is not accepted either, so just
  // the three built-ins remain.
  bad[0].erase("isBuiltIn");
  storeData(Keys::profiles, bad.dump());
  ImageConvertProfilesStore store(defaults());
  EXPECT_EQ(store.profiles()->size(), 3u);
  EXPECT_EQ(*store.selectedProfileID(), webshop) << "the selected profile is no longer listed";
  // The fallback selection lives in the store object alone; the stored id still names the lost
  // profile.
  EXPECT_EQ(*defaults()->string(Keys::selectedProfile), user.id.string()) << "loading writes nothing";
}

TEST_F(ImageConvertProfilesStoreTest, EditingOperations) {
  ImageConvertProfilesStore store(defaults());
  // A built-in profile cannot be renamed and an unknown id is ignored. Neither call may write the
  // list.
  store.renameProfile(webshop, "Renamed");
  store.renameProfile(UUID::random(), "Nobody");
  EXPECT_EQ((*store.profiles())[0].name, "Webshop");
  EXPECT_FALSE(defaults()->contains(Keys::profiles));

  auto custom = *store.settings();
  custom.format = ImageConvertOutputFormat::png;
  store.setSettings(custom);
  EXPECT_EQ(storedJSON(Keys::lastSettings)["format"], "png");

  // Trimming leaves nothing of this name, so no profile is made. The next name loses its outer
  // white space but keeps the inner space.
  store.saveCurrentAsProfile("   ");
  EXPECT_EQ(store.profiles()->size(), 3u);
  store.saveCurrentAsProfile("  Shop PNG \n");
  ASSERT_EQ(store.profiles()->size(), 4u);
  const auto saved = store.profiles()->back();
  EXPECT_EQ(saved.name, "Shop PNG");
  EXPECT_EQ(*store.selectedProfileID(), saved.id);
  EXPECT_EQ(*defaults()->string(Keys::selectedProfile), saved.id.string());
  // Four profiles are listed but one is stored, because the built-ins are left out of the stored
  // list.
  EXPECT_EQ(storedJSON(Keys::profiles).size(), 1u);

  custom.format = ImageConvertOutputFormat::tiff;
  // Changes the current settings alone; the selected profile keeps png until it is explicitly
  // updated.
  store.setSettings(custom);
  EXPECT_EQ(storedJSON(Keys::profiles)[0]["settings"]["format"], "png") << "profiles change only when asked";
  store.updateSelectedProfileFromSettings();
  EXPECT_EQ(storedJSON(Keys::profiles)[0]["settings"]["format"], "tiff");

  store.applyProfile(ImageConvertProfile::builtIn()[1]);
  store.updateSelectedProfileFromSettings();
  EXPECT_EQ((*store.profiles())[1], ImageConvertProfile::builtIn()[1]);

  // Selecting the saved profile first makes this the deletion of the selected one, so the
  // selection must move to the first built-in and the settings must follow it.
  store.setSelectedProfileID(saved.id);
  store.deleteProfile(saved.id);
  EXPECT_EQ(store.profiles()->size(), 3u);
  EXPECT_EQ(*store.selectedProfileID(), webshop);
  EXPECT_EQ(*store.settings(), ImageConvertSettings::webshop());
  // Deleting the last user profile stores an empty list instead of removing the key.
  EXPECT_EQ(storedJSON(Keys::profiles), nlohmann::json::array());
  store.deleteProfile(webshop);
  EXPECT_EQ(store.profiles()->size(), 3u);
}

}  // namespace
}  // namespace kelmora
