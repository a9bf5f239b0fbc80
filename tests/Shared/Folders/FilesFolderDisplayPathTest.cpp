// Guards the rules that keep raw and internal paths out of folder names and breadcrumbs, and the
// provider and breadcrumb a phone's Files-app folder is shown with: a rule that lets a container or
// volume path through shows plumbing to the user, one that drops too much hides the folder's place.
#include "Shared/Folders/FilesFolderDisplayPath.hpp"

#include <gtest/gtest.h>

#include <map>

#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
namespace FDP = FilesFolderDisplayPath;
using Kind = FilesStorageProvider::Kind;

// Held as std::string so that the + chains below compile: two plain literals cannot be added to
// each other.
const std::string sep(FDP::separator);

// Holds just the three titles these tests look up. Expected texts such as "Folder", "Other" and
// "On My iPhone" come from here, while "Dropbox" is expected below without an entry.
StringCatalog catalog() {
  StringCatalog::Table table;
  table["destination.folder"] = {"Folder", {}};
  table["files_provider.on_this_iphone"] = {"On My iPhone", {}};
  table["files_provider.other"] = {"Other", {}};
  return StringCatalog("en_US", {table});
}

// In this table an internal path is also a raw one, but not the reverse: "~/Pictures" is raw
// without being internal. Blanks before a slash do not hide a path, the markers count in mid-text
// as in "x/Volumes/Card", and names joined by the breadcrumb separator are not taken for a path.
TEST(FilesFolderDisplayPath, TextRules) {
  struct Case {
    std::string text;
    bool raw;
    bool internal;
  };
  const Case cases[] = {
      {"", false, false},
      {"   ", false, false},
      {"  /home/anna", true, false},
      {"~/Pictures", true, false},
      {"Pictures", false, false},
      {"Shoots" + sep + "2024", false, false},
      {"Notes/Mobile Documents/x", true, true},
      {"CloudStorage/Dropbox", true, true},
      {"/private/var/mobile", true, true},
      {"x/Volumes/Card", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FDP::looksLikeRawPOSIXLocation(c.text), c.raw) << c.text;
    EXPECT_EQ(FDP::looksLikeInternalPOSIXPath(c.text), c.internal) << c.text;
  }
  // Structural names are compared trimmed and without regard to case, but as a whole: "Libraries"
  // only begins like "Library" and stays an ordinary folder name.
  EXPECT_TRUE(FDP::isStructuralPathComponent("  LiBrary "));
  EXPECT_TRUE(FDP::isStructuralPathComponent("Mobile Documents"));
  EXPECT_FALSE(FDP::isStructuralPathComponent("Libraries"));
  // Identifiers, container names, temporary folders and bare path signs tell a user nothing, so
  // they must not serve as a volume's label. The blanks around the slash show that the text is
  // trimmed before the check.
  for (const char* label : {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "iCloud~com~app", "com~apple",
                            "Group.shared", "tmp", " / ", ".."}) {
    EXPECT_TRUE(FDP::shouldOmitVolumeLabel(label)) << label;
  }
  EXPECT_FALSE(FDP::shouldOmitVolumeLabel("Card"));
}

// Each row sets only the values its rule needs and leaves the rest at their defaults, so the order
// of the rules shows where two of them compete.
TEST(FilesFolderDisplayPath, ProviderClassification) {
  using V = FDP::NodeValues;
  struct Case {
    const char* name;
    V values;
    std::optional<std::string> domain;
    FilesStorageProvider expected;
  };
  // Used by the first two rows, which differ only in the domain: with the OneDrive domain the
  // label loses, without a domain it decides.
  V iCloudLabel;
  iCloudLabel.ubiquitousContainerName = "iCloud Drive";
  V local;
  local.volumeIsLocal = true;
  // A copy of local with one more flag, so that flag alone turns the result from onThisIPhone into
  // other.
  V localUbiquitous = local;
  localUbiquitous.isUbiquitousItem = true;
  V nasLabel;
  // With a domain that names no known provider, the volume label becomes the provider's name,
  // trimmed from "  NAS " to "NAS".
  nasLabel.volumeLocalizedName = "  NAS ";
  V uuidLabel;
  // Same field as the NAS label, but an identifier is no readable name, so the result is other and
  // not named(...).
  uuidLabel.volumeLocalizedName = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  const Case cases[] = {
      {"third-party domain wins over an iCloud label", iCloudLabel, "com.microsoft.skydrive.onedrive",
       FilesStorageProvider::of(Kind::oneDrive)},
      {"iCloud label, no domain", iCloudLabel, std::nullopt, FilesStorageProvider::of(Kind::iCloudDrive)},
      {"cloud docs domain", V{}, "com.apple.CloudDocs.x", FilesStorageProvider::of(Kind::iCloudDrive)},
      {"apple local storage", V{}, "com.apple.FileProvider.LocalStorage",
       FilesStorageProvider::of(Kind::onThisIPhone)},
      {"local, not ubiquitous", local, std::nullopt, FilesStorageProvider::of(Kind::onThisIPhone)},
      {"local but ubiquitous", localUbiquitous, std::nullopt, FilesStorageProvider::of(Kind::other)},
      {"label naming no brand, unknown third party", nasLabel, "org.example.sync",
       FilesStorageProvider::named("NAS")},
      {"google drive domain piece", V{}, "com.google.Drive.googledrive",
       FilesStorageProvider::of(Kind::googleDrive)},
      {"uuid domain names no brand", V{}, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
       FilesStorageProvider::of(Kind::other)},
      {"uuid label is no name", uuidLabel, std::nullopt, FilesStorageProvider::of(Kind::other)},
  };
  for (const auto& c : cases) EXPECT_EQ(FDP::classify(c.values, c.domain), c.expected) << c.name;
}

// A phone folder tree given as values: each path knows its parent, and the volume root says so.
struct Tree {
  std::map<std::string, FDP::NodeValues> nodes;
  // The returned function keeps a pointer to this tree: the tree must outlive it, and nodes added
  // later are seen too. A path that was never added reads as empty values, not as an error.
  FDP::NodeReader reader() const {
    return [this](const fs::path& p) {
      auto it = nodes.find(p.string());
      return it == nodes.end() ? FDP::NodeValues{} : it->second;
    };
  }
  // The parent is taken from the path text and need not be in the map. Every node names /vol as
  // its volume, so the tree suits only paths below it. Adding a path twice replaces the earlier
  // values.
  void add(const std::string& path, std::optional<std::string> volumeLabel = std::nullopt) {
    FDP::NodeValues v;
    v.localizedName = fs::path(path).filename().string();
    v.parentDirectory = fs::path(path).parent_path();
    v.volumeURL = fs::path("/vol");
    v.volumeLocalizedName = volumeLabel;
    nodes[path] = v;
  }
};

TEST(FilesFolderDisplayPath, LivePresentationWalksToTheVolumeAndKeepsEightNames) {
  const auto text = catalog();
  Tree tree;
  FDP::NodeValues volume;
  // The root carries no label of its own. The "Card" expected below comes from the label set on
  // the folders.
  volume.isVolume = true;
  tree.nodes["/vol"] = volume;
  std::string path = "/vol";
  // Nests ten folders, /vol/f1/f2 and on to f10, two more than the walk keeps. path ends as the
  // deepest one and is used again for the deep case.
  for (int i = 1; i <= 10; ++i) {
    path += "/f" + std::to_string(i);
    tree.add(path, "Card");
  }
  tree.add("/vol/f1/Library", "Card");  // a structural name is never listed

  const auto shallow = FDP::presentation("/vol/f1/f2", text, tree.reader());
  EXPECT_EQ(shallow.provider, FilesStorageProvider::named("Card"));
  EXPECT_EQ(shallow.folderName, "f2");
  // The provider's name stands in front in the summary only. The row is shown without it, so
  // "Card" is dropped there.
  EXPECT_EQ(shallow.rowBreadcrumb, "f1" + sep + "f2") << "the leading name that repeats the provider goes";
  EXPECT_EQ(shallow.summaryBreadcrumb, "Card" + sep + "f1" + sep + "f2");

  // The walk stops at eight names; the volume name put in front falls off the row again.
  const auto deep = FDP::presentation(path, text, tree.reader());
  std::string expected;
  // Counting eight names back from f10 reaches f3, so f1 and f2 are lost and the nearest folders
  // stay. The separator goes before each name but the first.
  for (int i = 3; i <= 10; ++i) expected += (i == 3 ? "" : sep) + "f" + std::to_string(i);
  EXPECT_EQ(deep.rowBreadcrumb, expected);

  const auto structural = FDP::presentation("/vol/f1/Library", text, tree.reader());
  EXPECT_EQ(structural.folderName, "Folder");
  EXPECT_EQ(structural.rowBreadcrumb, "f1");
  EXPECT_EQ(structural.summaryBreadcrumb, "Card" + sep + "f1");
}

TEST(FilesFolderDisplayPath, CachedPresentation) {
  const auto text = catalog();
  // The stored breadcrumb begins with the provider's own title, so the row leaves that piece out
  // and the summary keeps it once, not twice. The folder name loses its outer blanks.
  const auto fromIPhone = FDP::cachedPresentation(" Trip ", "On My iPhone" + sep + "Photos" + sep + "Trip",
                                                  "onThisIPhone", std::nullopt, text);
  EXPECT_EQ(fromIPhone.folderName, "Trip");
  EXPECT_EQ(fromIPhone.rowBreadcrumb, "Photos" + sep + "Trip");
  EXPECT_EQ(fromIPhone.summaryBreadcrumb, "On My iPhone" + sep + "Photos" + sep + "Trip");

  // An internal path kept as a breadcrumb is discarded whole, not shortened. The summary is then
  // rebuilt from the provider's title and the folder name.
  const auto internal =
      FDP::cachedPresentation("Trip", "/private/var/mobile/Trip", "dropbox", std::nullopt, text);
  EXPECT_EQ(internal.rowBreadcrumb, std::nullopt);
  EXPECT_EQ(internal.summaryBreadcrumb, "Dropbox" + sep + "Trip");

  // The provider is found inside the second piece and in lower case, so no further "Dropbox" is
  // put in front.
  const auto titled =
      FDP::cachedPresentation("x", "Work" + sep + "dropbox backup", "dropbox", std::nullopt, text);
  EXPECT_EQ(titled.summaryBreadcrumb, "Work" + sep + "dropbox backup")
      << "a row naming the provider stands alone";

  // "Trip" and "trip" count as equal here, and the summary takes the spelling of the folder name.
  const auto single = FDP::cachedPresentation("trip", "Trip", "dropbox", std::nullopt, text);
  EXPECT_EQ(single.rowBreadcrumb, std::nullopt) << "one name equal to the folder's adds nothing";
  EXPECT_EQ(single.summaryBreadcrumb, "Dropbox" + sep + "trip");

  const auto blank = FDP::cachedPresentation("  ", std::nullopt, std::nullopt, std::nullopt, text);
  EXPECT_EQ(blank.folderName, "Folder");
  EXPECT_EQ(blank.summaryBreadcrumb, "Other");
  EXPECT_EQ(blank.provider, FilesStorageProvider::of(Kind::other));

  // A stored free name that matches a known provider becomes that kind, so it equals a folder
  // classified directly. Other names stay as text, trimmed, and an unknown kind drops the name
  // that came with it.
  EXPECT_EQ(FilesStorageProvider::fromStored("named", " SharePoint "),
            FilesStorageProvider::of(Kind::sharePoint));
  EXPECT_EQ(FilesStorageProvider::fromStored("named", " NAS "), FilesStorageProvider::named("NAS"));
  EXPECT_EQ(FilesStorageProvider::fromStored("bogus", "NAS"), FilesStorageProvider::of(Kind::other));
}

// A blank subfolder returns the parent exactly as given, even with its trailing blank. An empty
// parent gives the trimmed subfolder with no separator in front.
TEST(FilesFolderDisplayPath, JoiningASubfolder) {
  EXPECT_EQ(FDP::breadcrumb("Card" + sep + "A ", "  "), "Card" + sep + "A ");
  EXPECT_EQ(FDP::breadcrumb("", " B "), "B");
  EXPECT_EQ(FDP::breadcrumb("A", " B "), "A" + sep + "B");
}

}  // namespace
}  // namespace kelmora
