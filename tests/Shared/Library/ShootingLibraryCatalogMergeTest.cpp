// Guards the identity merge of catalog records: records that are one library (same ID, same manifest,
// same folder through a symbolic link, or chained) must become one, keep the right identity, path,
// bookmark and name, and carry the active library ID with them.
#include "Shared/Library/ShootingLibraryCatalogMerge.hpp"

#include <gtest/gtest.h>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using Probe = ShootingLibraryCatalogMerge::Probe;
using Bytes = std::vector<std::uint8_t>;

// The IDs are all different, so a result shows which probe or manifest it came from. kM and kN go
// in only as manifest IDs.
const UUID kA = *UUID::parse("AAAAAAAA-0000-4000-8000-000000000001");
const UUID kB = *UUID::parse("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kC = *UUID::parse("CCCCCCCC-0000-4000-8000-000000000003");
const UUID kM = *UUID::parse("DDDDDDDD-0000-4000-8000-000000000004");
const UUID kN = *UUID::parse("EEEEEEEE-0000-4000-8000-000000000005");

// The name is the last path component without its extension, so "/l/A.kelmoralibrary" gives "A",
// while a path ending in a slash gives an empty name. Bookmark, active flag, resolved path and
// display names keep their defaults until a test sets them.
Probe probe(UUID id, std::string path, std::optional<UUID> manifest = std::nullopt) {
  Probe p;
  p.catalogID = id;
  p.storedPath = path;
  p.manifestID = manifest;
  p.name = std::filesystem::path(path).stem().string();
  return p;
}

// The active ID given here is the one to be carried over to the merged record. It is separate from
// the active flag on a probe, which decides whose identity is preferred, so a test that wants both
// must set both. The default local path matches no probe except in the test that uses it on
// purpose.
ShootingLibraryCatalogMerge::Result reconcile(const std::vector<Probe>& probes,
                                              std::optional<UUID> active = {},
                                              std::string local = "/nowhere/Kelmora Library.kelmoralibrary") {
  return ShootingLibraryCatalogMerge::reconcile(probes, active, local);
}

TEST(ShootingLibraryCatalogMerge, EmptyCatalogKeepsActiveID) {
  const auto result = reconcile({}, kA);
  EXPECT_TRUE(result.records.empty());
  // With no record to match it against, the active ID is passed through and not cleared.
  EXPECT_EQ(result.activeLibraryID, kA);
}

TEST(ShootingLibraryCatalogMerge, GroupingCases) {
  struct Case {
    const char* name;
    std::vector<Probe> probes;
    std::optional<UUID> active;
    std::vector<UUID> ids;  // the merged records' IDs, in order
    std::optional<UUID> activeAfter;
  };
  // In the chain case the first and third probes share kA, and the third and fourth share a folder
  // once the trailing slash is ignored. All three become one kA record at the first probe's
  // position, with kB after it. In the next case kA is one probe's catalog ID and the other's
  // manifest ID; that is no match, so two records with the ID kA remain. An active ID that belongs
  // to no probe, such as kC in the last row, is kept.
  const Case cases[] = {
      {"manifest ID replaces a stale catalog ID", {probe(kA, "/l/A.kelmoralibrary", kM)}, kA, {kM}, kM},
      {"same catalog ID, two paths",
       {probe(kA, "/l/A.kelmoralibrary"), probe(kA, "/m/A.kelmoralibrary")},
       std::nullopt,
       {kA},
       std::nullopt},
      {"different catalog IDs, one manifest",
       {probe(kA, "/l/A.kelmoralibrary", kM), probe(kB, "/m/B.kelmoralibrary", kM)},
       kB,
       {kM},
       kM},
      {"chain through ID then location",
       {probe(kA, "/l/A.kelmoralibrary"), probe(kB, "/z/Z.kelmoralibrary"), probe(kA, "/m/A.kelmoralibrary"),
        probe(kC, "/m/A.kelmoralibrary/")},
       std::nullopt,
       {kA, kB},
       std::nullopt},
      {"catalog ID does not meet a manifest ID",
       {probe(kA, "/l/A.kelmoralibrary"), probe(kB, "/m/B.kelmoralibrary", kA)},
       std::nullopt,
       {kA, kA},
       std::nullopt},
      {"unrelated records stay apart",
       {probe(kA, "/l/A.kelmoralibrary"), probe(kB, "/m/B.kelmoralibrary")},
       kC,
       {kA, kB},
       kC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = reconcile(c.probes, c.active);
    std::vector<UUID> ids;
    for (const auto& record : result.records) ids.push_back(record.libraryID);
    // Comparing the lists checks the number and order of the records as well as their IDs.
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(result.activeLibraryID, c.activeAfter);
  }
}

TEST(ShootingLibraryCatalogMerge, ConflictingManifestsPreferTheActiveProbe) {
  // The shared catalog ID kA puts both probes in one group although their manifests disagree. With
  // no active probe the first one's manifest ID wins.
  std::vector<Probe> probes{probe(kA, "/l/A.kelmoralibrary", kM), probe(kA, "/m/B.kelmoralibrary", kN)};
  EXPECT_EQ(reconcile(probes).records.front().libraryID, kM);
  probes[1].active = true;
  // The active flag moves the choice to the second probe, and the path follows with it. The active
  // ID goes in as kA and must come out as kN, or it would point at no record.
  const auto result = reconcile(probes, kA);
  EXPECT_EQ(result.records.front().libraryID, kN);
  EXPECT_EQ(result.records.front().path, "/m/B.kelmoralibrary");
  EXPECT_EQ(result.activeLibraryID, kN);
}

TEST(ShootingLibraryCatalogMerge, SymlinkedFolderWithoutManifestPicksIdentityByPreference) {
  test::TempDir dir;
  const auto real = dir / "Real.kelmoralibrary";
  // The folder and link have to exist on disk, because the three probes share neither catalog ID
  // nor manifest and only following the link shows that they mean one folder.
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, dir / "Link.kelmoralibrary");
  const std::string linkPath = (dir / "Link.kelmoralibrary").string();

  auto first = probe(kA, linkPath);
  auto fresh = probe(kB, real.string());
  fresh.bookmark = Bytes{7};
  auto stale = probe(kC, real.string());
  stale.bookmark = Bytes{9};
  // The stale probe is listed before the fresh one in each call, so a merge that took the first
  // bookmark it met would answer kC and 9.
  stale.bookmarkStale = true;

  // No active, no local default: the first probe with a fresh bookmark gives the identity and bookmark.
  auto result = reconcile({first, stale, fresh});
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].libraryID, kB);
  EXPECT_EQ(result.records[0].bookmark, Bytes{7});
  EXPECT_EQ(result.records[0].path, real.string());
  // The name is that of the real folder, not "Link" from the probe listed first.
  EXPECT_EQ(result.records[0].name, "Real");
  EXPECT_FALSE(result.records[0].isLocalDefault);

  // The probe at the local default path wins over the bookmark, and the record becomes the default.
  result = reconcile({first, stale, fresh}, std::nullopt, linkPath);
  EXPECT_EQ(result.records[0].libraryID, kA);
  EXPECT_TRUE(result.records[0].isLocalDefault);

  // The active probe wins over both.
  stale.active = true;
  // Neither its stale bookmark nor its place in the list keeps the active probe from giving the
  // identity.
  result = reconcile({first, stale, fresh}, kC, linkPath);
  EXPECT_EQ(result.records[0].libraryID, kC);
  EXPECT_EQ(result.activeLibraryID, kC);
}

// Manifest names are tried across the whole group before custom names, so the second probe's
// "Studio" beats the first probe's "Custom". Names are trimmed, and one that is blank after
// trimming is passed over. When nothing is left, customName stays empty.
TEST(ShootingLibraryCatalogMerge, NamesSkipBlanksAndPreferManifests) {
  auto a = probe(kA, "/l/A.kelmoralibrary");
  a.customName = "  Custom  ";
  a.manifestDisplayName = "   ";
  auto b = probe(kA, "/m/A.kelmoralibrary");
  b.manifestDisplayName = "\tStudio\n";
  EXPECT_EQ(reconcile({a, b}).records[0].customName, "Studio");
  b.manifestDisplayName.reset();
  EXPECT_EQ(reconcile({a, b}).records[0].customName, "Custom");
  a.customName = " ";
  EXPECT_FALSE(reconcile({a, b}).records[0].customName);
}

// The flag is worked out from the path and not copied from the probe. The first probe claims to be
// the default but resolves to another folder, so it loses the flag; the second never claimed it
// but lies at the default path of the reconcile helper, so it gains it.
TEST(ShootingLibraryCatalogMerge, LocalDefaultFlagFollowsThePath) {
  auto moved = probe(kA, "/old/Kelmora Library.kelmoralibrary");
  moved.isLocalDefault = true;
  moved.resolvedPath = "/elsewhere/Kelmora Library.kelmoralibrary";
  auto there = probe(kB, "/nowhere/Kelmora Library.kelmoralibrary");
  const auto result = reconcile({moved, there});
  ASSERT_EQ(result.records.size(), 2u);
  EXPECT_FALSE(result.records[0].isLocalDefault);
  EXPECT_EQ(result.records[0].path, "/elsewhere/Kelmora Library.kelmoralibrary");
  EXPECT_TRUE(result.records[1].isLocalDefault);
}

}  // namespace
}  // namespace kelmora
