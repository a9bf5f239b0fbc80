// Guards what opening a library package from the file manager does: it judges the package against the
// active library, logs why one is not taken, and never adopts another library on its own.
#include "Mac/Library/KelmoraLibraryDocument.hpp"

#include <gtest/gtest.h>

#include "Mac/Library/KelmoraLibraryDocumentOpener.hpp"
#include "tests/Mac/Library/LibraryFixture.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Decision = KelmoraLibraryDocument::Consideration::Decision;

TEST(KelmoraLibraryDocument, ConsiderJudgesAgainstTheActiveLibrary) {
  test::TempDir dir;
  const UUID activeID = UUID::random();
  const fs::path active = dir / "Active.kelmoralibrary";
  const fs::path copy = dir / "Copy.KelmoraLibrary";
  const fs::path other = dir / "Other.kelmoralibrary";
  const fs::path broken = dir / "Broken.kelmoralibrary";
  const fs::path newer = dir / "Newer.kelmoralibrary";
  // The active package gets no manifest, so the rows that open it can only be matched by its path.
  fs::create_directories(active);
  // The copy has the active library's ID at another path, and its extension is written in another
  // case. It still counts as the active library.
  test::writeManifest(copy, activeID);
  const UUID otherID = test::writeManifest(other).libraryID;
  test::writeText(broken / "library.json", "{");
  // The manifest itself is well formed, but its format is 2, and it is refused with the same
  // reason as the broken JSON.
  test::writeManifest(newer, UUID::random(), Date::fromSecondsSince1970(1700000000), 2);
  fs::create_directories(dir / "Plain");

  using C = KelmoraLibraryDocument::Consideration;
  // The second row spells the active path with a detour through "x", a folder that is never
  // created, and a trailing slash, so paths must be normalised before they are compared. The third
  // row has no active ID and reports none. With neither an active ID nor a root, the other library
  // is still ignored, not adopted.
  const struct {
    fs::path url;
    std::optional<UUID> activeID;
    std::optional<fs::path> activeRoot;
    C expected;
  } cases[] = {
      {dir / "Plain", activeID, active, {Decision::rejected, std::nullopt, "not a Kelmora Library package"}},
      {dir / "x" / ".." / "Active.kelmoralibrary/",
       activeID,
       active,
       {Decision::activeLibrary, activeID, {}}},
      {active, std::nullopt, active, {Decision::activeLibrary, std::nullopt, {}}},
      {copy, activeID, active, {Decision::activeLibrary, activeID, {}}},
      {other, activeID, active, {Decision::alternateIgnored, otherID, "alternate library was not adopted"}},
      {other,
       std::nullopt,
       std::nullopt,
       {Decision::alternateIgnored, otherID, "alternate library was not adopted"}},
      {broken, activeID, active, {Decision::rejected, std::nullopt, "library.json rejected"}},
      {newer, activeID, active, {Decision::rejected, std::nullopt, "library.json rejected"}},
  };
  for (const auto& c : cases) {
    // The whole result is compared, so the ID and the wording of the reason are pinned along with
    // the decision.
    EXPECT_EQ(KelmoraLibraryDocument::consider(c.url, c.activeID, c.activeRoot), c.expected) << c.url;
  }
}

TEST(KelmoraLibraryDocumentOpener, LogsEachRefusalAndRevealsOnce) {
  test::TempDir dir;
  const fs::path active = dir / "Active.kelmoralibrary";
  test::writeManifest(active);
  const fs::path other = dir / "Other.kelmoralibrary";
  test::writeManifest(other);
  int reveals = 0;
  // The capture has to be in place before the opener runs in order to see its log lines.
  test::LogCapture capture;
  const KelmoraLibraryDocumentOpener::Context context{active, [&] { return active; }, [&] { ++reveals; }};
  // Three packages give two lines, in the order they were passed, because the active library is no
  // refusal and adds none. "Plain" is not created in this test and is still refused as not being a
  // package.
  const auto lines = KelmoraLibraryDocumentOpener::open({active, other, dir / "Plain"}, context);
  EXPECT_EQ(lines, (std::vector<std::string>{"library open alternate library was not adopted",
                                             "library open not a Kelmora Library package"}));
  EXPECT_TRUE(capture.contains("library open alternate library was not adopted"));
  EXPECT_EQ(reveals, 1);
  // An empty list has nothing to refuse but still reveals, which takes the count from 1 to 2.
  EXPECT_TRUE(KelmoraLibraryDocumentOpener::open({}, context).empty());
  EXPECT_EQ(reveals, 2);
}

}  // namespace
}  // namespace kelmora
