// Guards converted photos' names: they must follow the export rule with the target's extension,
// continue after the stem's highest number whatever the extension, never name a paired video, and count
// only originals that are really gone as missing.
#include "Shared/Versions/ShootingConvertExportPlanner.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace E = ShootingOriginalExport;
namespace P = ShootingConvertExportPlanner;

// Plans names for converted photos from a small session whose sources and destination are real
// files in a temporary folder. The fixture gives every photo the same two attribute values, so all
// of them compete for numbers under the stem Anna_Studio, and one number is already taken on disk.
// makePlan combines photo IDs, format, folder, configuration and sources into an outcome, and the
// tests compare its names, counts and flags.
UUID id(int n) {
  const auto digits = std::to_string(n);
  return *UUID::parse("00000000-0000-0000-0000-" + std::string(12 - digits.size(), '0') + digits);
}

// Attribute IDs are 1 and 2 and value IDs 101 and 102, so the two kinds never share an ID. The
// configuration stays at its defaults.
class ShootingConvertExportPlannerTest : public ::testing::Test {
 protected:
  ShootingConvertExportPlannerTest() {
    for (int n : {1, 2}) {
      LiveShootingAttribute a;
      a.attributeID = id(n);
      a.displayName = n == 1 ? "Client" : "Set";
      a.sortOrder = n;
      LiveShootingAttributeValue v;
      v.valueID = id(100 + n);
      v.displayName = n == 1 ? "Anna" : "Studio";
      a.values = {v};
      sources.catalog.push_back(a);
    }
    sources.sessionID = id(9);
    // Both folders must exist before files are written: item() writes into src, and the taken name
    // goes into out.
    std::filesystem::create_directories(dir / "src");
    std::filesystem::create_directories(dir / "out");
    // "gone" lists a resource whose file was never made, while "empty" lists none. Only the first
    // counts as a missing original.
    sources.items = {item("a", {"A.HEIC", "A.MOV"}), item("b", {"B.JPG"}), item("gone", {}, true),
                     item("empty", {})};
    std::ofstream(dir / "out" / "Anna_Studio_003.jpg") << "taken";
  }
  E::SourceItem item(const std::string& photoID, std::vector<std::string> files, bool missing = false) {
    E::SourceItem i;
    i.photoID = photoID;
    i.attributeMap.emplace();
    i.attributeMap->set(id(1), id(101));
    i.attributeMap->set(id(2), id(102));
    if (missing) i.resources.push_back({"G.JPG", dir / "src" / "never-made.jpg"});
    for (const auto& name : files) {
      std::ofstream(dir / "src" / name) << name;
      i.resources.push_back({name, dir / "src" / name});
    }
    return i;
  }
  std::vector<std::string> names(const P::Outcome& outcome) {
    std::vector<std::string> out;
    for (const auto& f : outcome.plan.files) out.push_back(f.photoID + ":" + f.destinationFileName);
    return out;
  }

  test::TempDir dir{"convert-planner"};
  P::Sources sources;
  E::Configuration config;
};

TEST_F(ShootingConvertExportPlannerTest, NamesFollowTheExportRuleWithTheTargetExtension) {
  // Five IDs give two files. The ID "unknown" matches no source item and is passed over without an
  // error or a place in the missing count.
  const std::vector<std::string> all{"a", "b", "gone", "empty", "unknown"};
  struct Case {
    ImageConvertOutputFormat format;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {ImageConvertOutputFormat::jpeg, {"a:Anna_Studio_004.jpg", "b:Anna_Studio_005.jpg"}},
      {ImageConvertOutputFormat::png, {"a:Anna_Studio_004.png", "b:Anna_Studio_005.png"}},
      {ImageConvertOutputFormat::webp, {"a:Anna_Studio_004.webp", "b:Anna_Studio_005.webp"}},
  };
  // All rows use the same folder, and each starts again at 004 after the taken 003.jpg. That holds
  // only while planning writes nothing, and it shows that a png also counts on from a jpg.
  for (const Case& c : cases) {
    auto outcome = P::makePlan(all, c.format, dir / "out", config, sources);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(names(*outcome), c.expected);
    EXPECT_EQ(outcome->plan.missingOriginalCount, 1) << "only the item whose original is gone";
    EXPECT_FALSE(outcome->destinationUnresolved);
    EXPECT_EQ(outcome->plan.files.front().sourceURL, dir / "src" / "A.HEIC") << "the original, not its video";
  }
}

TEST_F(ShootingConvertExportPlannerTest, WithoutAFolderOrSources) {
  // Without a folder the taken 003 is not seen, so numbering starts at 001 and the flag marks the
  // names as provisional.
  auto outcome = P::makePlan({"b"}, ImageConvertOutputFormat::tiff, std::nullopt, config, sources);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(names(*outcome), std::vector<std::string>{"b:Anna_Studio_001.tiff"});
  EXPECT_TRUE(outcome->destinationUnresolved);
  EXPECT_EQ(outcome->sessionID, id(9));
  // Missing sources give no outcome at all, unlike a missing folder.
  EXPECT_FALSE(P::makePlan({"b"}, ImageConvertOutputFormat::jpeg, dir / "out", config, std::nullopt));
  EXPECT_EQ(P::extension(ImageConvertOutputFormat::heic), "heic");
}

}  // namespace
}  // namespace kelmora
