// Guards against the companion showing a raw system path or the user's home folder where a short
// breadcrumb belongs, and against storage providers that change when stored and read back.
#include "Shared/TransferDestinations/MacSavePathDisplay.hpp"

#include <gtest/gtest.h>

#include <map>

#include "Shared/Folders/FilesStorageProvider.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora::mac_save_path_display_test {
namespace {

namespace D = MacSavePathDisplay;
using Kind = FilesStorageProvider::Kind;
// An owned string, so that crumbs() can join with it using +.
const std::string kSep(D::separator);
// Builds the expected breadcrumbs from the real separator, so these tests don't depend on which
// characters it consists of. The separator is written only once something stands before it.
std::string crumbs(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += (out.empty() ? "" : kSep) + std::string(p);
  return out;
}

TEST(MacSavePathDisplayTest, HomeRelativeComponents) {
  using V = std::vector<std::string>;
  // Blanks and the closing slash are dropped first, then "Users" and the account name, which
  // leaves the part a user would recognise.
  EXPECT_EQ(D::homeRelativeComponents(" /Users/ann/Pictures/Shoot/ "), (V{"Pictures", "Shoot"}));
  EXPECT_EQ(D::homeRelativeComponents("~/Pictures/x"), (V{"Pictures", "x"}));
  // The home folder itself has no components, with or without the slash, so callers must be ready
  // for an empty list.
  EXPECT_EQ(D::homeRelativeComponents("~"), V{});
  EXPECT_EQ(D::homeRelativeComponents("~/"), V{});
  EXPECT_EQ(D::homeRelativeComponents("/private/var/mobile/Media"), (V{"Media"}));
  // The prefix is removed only when something follows it. On its own the path is kept in full, and
  // "/Users/ann" is treated the same way.
  EXPECT_EQ(D::homeRelativeComponents("/private/var/mobile"), (V{"private", "var", "mobile"}));
  EXPECT_EQ(D::homeRelativeComponents("/Users/ann"), (V{"Users", "ann"}));
  EXPECT_EQ(D::homeRelativeComponents("/"), V{});
}

TEST(MacSavePathDisplayTest, BreadcrumbsAndTitles) {
  // An empty catalogue returns each key as its own text, so the expected titles are keys and don't
  // change with a translation.
  const StringCatalog keys;
  EXPECT_EQ(D::breadcrumb(keys, "/Users/ann/Pictures", std::string("  2024 ")), crumbs({"Pictures", "2024"}));
  // Text that already contains the separator is taken as a finished breadcrumb: it is trimmed at
  // the ends, not split as a path, and a child name is added as one more crumb.
  EXPECT_EQ(D::breadcrumb(keys, "  " + crumbs({"Mac", "Shoot"}) + " ", std::nullopt),
            crumbs({"Mac", "Shoot"}));
  EXPECT_EQ(D::breadcrumb(keys, crumbs({"Mac", "Shoot"}), std::string("x")), crumbs({"Mac", "Shoot", "x"}));
  // The root gives no components, so the path itself is shown rather than an empty line. The same
  // holds for "~" as a folder title, while an empty path falls back to the catalogue's general
  // title.
  EXPECT_EQ(D::breadcrumb(keys, "/"), "/");
  EXPECT_EQ(D::folderTitle(keys, "~"), "~");
  EXPECT_EQ(D::folderTitle(keys, ""), "destination.folder");
  // The last crumb is blank and is skipped; the one before it is used, trimmed from "Shoot " to
  // "Shoot".
  EXPECT_EQ(D::leafTitle(keys, crumbs({"Mac", "Shoot ", " "})), "Shoot");
  EXPECT_EQ(D::leafTitle(keys, "/Users/ann/Pictures"), "Pictures");
}

TEST(MacSavePathDisplayTest, UserFacingAndSanitized) {
  const StringCatalog keys;
  // The volume, the users folder and the account name all go. The users folder has to be
  // recognised under its localised name, here in German and below in French.
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, crumbs({"Macintosh HD", "Benutzer", "ann", "Bilder"})),
            "Bilder");
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, crumbs({"HD", "utilisateurs", "ann", "Été"})), "Été");
  // With nothing after the account name, stripping would leave an empty breadcrumb, so the input
  // comes back unchanged.
  const auto nothingAfter = crumbs({"HD", "users", "ann"});
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, nothingAfter), nothingAfter);
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, crumbs({"Users", "ann"})), crumbs({"Users", "ann"}));
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, " /Users/ann/Pictures/Shoot "),
            crumbs({"Pictures", "Shoot"}));
  EXPECT_EQ(D::userFacingDisplayBreadcrumb(keys, "Plain"), "Plain");
  // A raw path is refused outright instead of being converted, and blank text gives nothing as
  // well. Only a real breadcrumb passes, trimmed.
  EXPECT_FALSE(D::sanitizedDisplayBreadcrumb(std::string("/Users/ann")));
  EXPECT_FALSE(D::sanitizedDisplayBreadcrumb(std::string("  ")));
  EXPECT_EQ(D::sanitizedDisplayBreadcrumb("  " + crumbs({"A", "B"}) + " "), crumbs({"A", "B"}));
}

TEST(FilesStorageProviderTest, StoredFormRoundTripsExceptNamedSharePoint) {
  for (const auto& p :
       {FilesStorageProvider::of(Kind::onThisIPhone), FilesStorageProvider::of(Kind::iCloudDrive),
        FilesStorageProvider::of(Kind::dropbox), FilesStorageProvider::of(Kind::googleDrive),
        FilesStorageProvider::of(Kind::oneDrive), FilesStorageProvider::of(Kind::sharePoint),
        FilesStorageProvider::named("Box"), FilesStorageProvider::of(Kind::other)}) {
    // Kept in a local because the string_view passed below points into it and must stay valid
    // during the call.
    const auto name = p.persistedDisplayName();
    EXPECT_EQ(FilesStorageProvider::fromStored(p.kindRaw(),
                                               name ? std::optional<std::string_view>(*name) : std::nullopt),
              p)
        << p.kindRaw();
  }
  // A provider stored under the free name "SharePoint", in whatever case, is read back as the
  // built-in kind. This is the one name that doesn't come back as it was stored.
  EXPECT_EQ(FilesStorageProvider::fromStored("named", "sHarePoint"),
            FilesStorageProvider::of(Kind::sharePoint));
  // A kind that isn't recognised, or is absent, becomes "other". In the second case the stored
  // name "Box" is ignored, as a name alone doesn't make a named provider.
  EXPECT_EQ(FilesStorageProvider::fromStored("Dropbox", std::nullopt), FilesStorageProvider::of(Kind::other));
  EXPECT_EQ(FilesStorageProvider::fromStored(std::nullopt, "Box"), FilesStorageProvider::of(Kind::other));
  EXPECT_EQ(FilesStorageProvider::manualDisplayChoices().front(), FilesStorageProvider::of(Kind::dropbox));
  EXPECT_EQ(FilesStorageProvider::manualDisplayChoices().size(), 5u);
}

TEST(FilesStorageProviderTest, SectionsSortByRankThenTitle) {
  const StringCatalog keys;
  // The numbers run against the expected order, and the map itself has no order, so 5, 4, 3, 2, 1
  // can come only from the sort.
  std::unordered_map<FilesStorageProvider, int> sections{{FilesStorageProvider::of(Kind::other), 1},
                                                         {FilesStorageProvider::named("Box"), 2},
                                                         {FilesStorageProvider::named("amazon"), 3},
                                                         {FilesStorageProvider::of(Kind::iCloudDrive), 4},
                                                         {FilesStorageProvider::of(Kind::onThisIPhone), 5}};
  std::vector<int> order;
  for (const auto& [provider, value] : FilesStorageProvider::sortedSections(sections, keys))
    order.push_back(value);
  // This phone and iCloud Drive lead by rank and "other" closes the list. Between them "amazon"
  // comes before "Box", which a plain byte comparison would reverse because of the capital B.
  EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1}));
  const auto titles = FilesStorageProvider::knownTitlesToStripFromStoredBreadcrumbs(keys);
  // Adding or removing a title changes this count. The first entry is a catalogue key, which the
  // empty catalogue returns unchanged, and the last is a fixed translation.
  EXPECT_EQ(titles.size(), 19u);
  EXPECT_EQ(titles.front(), "files_provider.on_this_iphone");
  EXPECT_EQ(titles.back(), "Otros");
}

}  // namespace
}  // namespace kelmora::mac_save_path_display_test
