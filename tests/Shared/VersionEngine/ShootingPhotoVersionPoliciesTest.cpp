// Guards the version policies: exporting a file that is gone or cannot be opened, a hand-off that
// continues another application's version, continuing the wrong Lightroom version when several fit,
// and a consistency report that misses a preferred version pointing at a trashed one.
#include <gtest/gtest.h>

#include "Shared/Session/LiveShootingSession.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"

namespace kelmora {
namespace {

namespace Engine = ShootingPhotoVersionEngine;

// Runs the engine's version rules on records and sessions built in memory; no file is written, and
// whether a file exists is handed in as a flag. Each record made here gets a random ID and belongs
// to photo "p", so tests refer to a version by the ID of the object they kept. The session tests
// fill the version map under the same photo ID and then compare what the engine picks or reports.
ShootingPhotoVersion version(ShootingVersionFileType type, std::string file, bool original = false) {
  ShootingPhotoVersion v;
  v.versionID = UUID::random();
  v.photoID = std::string(1, 'p');
  v.fileType = type;
  v.relativeFilePath = std::move(file);
  v.isOriginal = original;
  return v;
}

TEST(ShootingPhotoVersionPolicies, ExportNeedsAnExistingFileOfAnOpenableType) {
  using K = Engine::ExportEligibility::Kind;
  struct Case {
    ShootingPhotoVersion v;
    bool exists;
    K expected;
  };
  // The first two rows differ only in the exists flag, so a missing file is refused even for an
  // original. For the type "other" the extension decides: a.png is allowed and a.webp is not.
  const Case cases[] = {
      {version(ShootingVersionFileType::original, "Originals/a.heic", true), false, K::unsupported},
      {version(ShootingVersionFileType::original, "Originals/a.heic", true), true, K::allowed},
      {version(ShootingVersionFileType::tiff, "Versions/p/X/a.tif"), true, K::allowed},
      {version(ShootingVersionFileType::psd, "Versions/p/X/a.psd"), true, K::unsupported},
      {version(ShootingVersionFileType::other, "Versions/p/X/a.png"), true, K::allowed},
      {version(ShootingVersionFileType::other, "Versions/p/X/a.webp"), true, K::unsupported},
  };
  for (const auto& c : cases) {
    const auto result = Engine::exportEligibility(c.v, c.exists, false);
    EXPECT_EQ(result.kind, c.expected) << c.v.relativeFilePath;
    // The path is compared only for allowed results; the test says nothing about what a refused
    // result carries there.
    if (result.kind == K::allowed) {
      EXPECT_EQ(result.relativePath, c.v.relativeFilePath);
    }
  }
}

TEST(ShootingPhotoVersionPolicies, HandoffAndLightroomContinue) {
  auto original = version(ShootingVersionFileType::original, "Originals/a.cr3", true);
  original.application = ShootingExternalApplication::kelmora;
  // The application matches, yet nothing is continued, because an original must not be taken up as
  // another program's working version.
  EXPECT_FALSE(Engine::handoffPolicy(original, ShootingExternalApplication::kelmora).continueExisting);

  LiveShootingSession session;
  LiveShootingPhoto photo;
  photo.photoID = "p";
  session.photos = {photo};
  // The product may be left empty, which stands for a Lightroom version whose variant was not
  // recorded. The three creation times are all different.
  auto make = [&](std::optional<ShootingLightroomProduct> product, double created) {
    auto v = version(ShootingVersionFileType::rawCopy, "Versions/p/X/a.cr3");
    v.application = ShootingExternalApplication::lightroom;
    v.lightroomProduct = product;
    v.createdAt = Date::fromSecondsSince1970(created);
    return v;
  };
  const auto desktop = make(ShootingLightroomProduct::desktop, 1);
  const auto unknown = make(std::nullopt, 3);
  const auto classic = make(ShootingLightroomProduct::classic, 2);
  // emplace() creates the optional map and returns it, so the list can be stored in one step. Here
  // the unknown version comes before the classic one.
  session.photoVersions.emplace()["p"] = {original, desktop, unknown, classic};
  EXPECT_EQ(Engine::handoffPolicy(classic, ShootingExternalApplication::lightroom).continueExisting,
            classic.versionID);
  EXPECT_FALSE(Engine::handoffPolicy(classic, ShootingExternalApplication::photoshop).continueExisting);

  using K = Engine::LightroomContinueResolution::Kind;
  const auto ambiguous = Engine::resolveLightroomContinue("p", session, ShootingLightroomProduct::classic,
                                                          std::nullopt, std::nullopt);
  // Desktop drops out because classic was asked for, while the version without a product remains a
  // candidate. Two are left, so the engine returns both and does not choose. Their order is part
  // of the comparison and is not the stored order: classic comes first.
  EXPECT_EQ(ambiguous,
            (Engine::LightroomContinueResolution{K::ambiguous, {classic.versionID, unknown.versionID}}));
  // Naming a candidate ends the ambiguity. Two IDs are given, and the desktop one does not win, as
  // its product differs from the one asked for.
  EXPECT_EQ(Engine::resolveLightroomContinue("p", session, ShootingLightroomProduct::classic,
                                             desktop.versionID, unknown.versionID),
            (Engine::LightroomContinueResolution{K::continueExisting, {unknown.versionID}}));
  // Photo "q" has no entry in the version map, so there is nothing to continue.
  EXPECT_EQ(Engine::resolveLightroomContinue("q", session, ShootingLightroomProduct::classic, std::nullopt,
                                             std::nullopt)
                .kind,
            K::createDerived);
}

TEST(ShootingPhotoVersionPolicies, ConsistencyReportFindsEachKindOfDamage) {
  LiveShootingSession session;
  LiveShootingPhoto photo;
  photo.photoID = "p";
  photo.committedName = "p.heic";
  session.photos = {photo};
  (void)Engine::migrateIfNeeded(session);
  EXPECT_TRUE(Engine::consistencyIssues(session).empty());

  using K = Engine::ConsistencyIssue::Kind;
  // This one record accounts for two of the expected issues: its path leaves the container, and
  // its random parent ID matches no version.
  auto bad = version(ShootingVersionFileType::tiff, "../x.tif");
  bad.parentVersionID = UUID::random();
  (*session.photoVersions)["p"].push_back(bad);
  (*session.photoVersions)["gone"] = {};
  (*session.preferredVersionIDs)["p"] = UUID::random();  // a trashed version
  // Added after the migration, so this photo never got its original version. Adding it earlier
  // would let the migration fill it in and the last expected issue would not appear.
  LiveShootingPhoto late;
  late.photoID = "late";
  session.photos.push_back(late);
  std::vector<K> kinds;
  for (const auto& issue : Engine::consistencyIssues(session)) kinds.push_back(issue.kind);
  // The whole list is compared, so both the order of the kinds and the absence of further issues
  // count. The map entry "gone" has no photo and is reported although its list is empty.
  EXPECT_EQ(kinds, (std::vector<K>{K::orphanVersionMap, K::unsafePath, K::danglingParent, K::invalidPreferred,
                                   K::missingOriginalVersion}));
}

}  // namespace
}  // namespace kelmora
