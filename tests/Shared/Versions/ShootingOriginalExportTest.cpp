// Guards the names exported originals get: numbering must continue after the highest number in the
// destination, letter case must never let two names meet, a Live Photo's pair must share one number,
// and a long non-ASCII name must still fit the file system together with its copy's temporary name.
#include "Shared/Versions/ShootingOriginalExport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "Shared/Json/JsonCoding.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace E = ShootingOriginalExport;
using E::NumberWidth;
using E::Separator;

// Plans export names from photos, their attribute values and the set of names already in the
// destination, then checks the smaller rules the plan is built on. The fixture holds a catalog and
// a configuration that tests change before they call makePlan, so a changed start number or
// display name stays in force until the test ends. Source files are written for real, because the
// plan depends on which of them exist and how large they are. Destination names are passed in as a
// set, which basenames() can read from a folder.
UUID id(int n) {
  const auto digits = std::to_string(n);
  return *UUID::parse("00000000-0000-0000-0000-" + std::string(12 - digits.size(), '0') + digits);
}

// Value IDs start at 101, which keeps them clear of the attribute IDs in this fixture: value 3
// becomes id(103).
LiveShootingAttributeValue value(int n, std::string name) {
  LiveShootingAttributeValue v;
  v.valueID = id(100 + n);
  v.displayName = std::move(name);
  return v;
}

LiveShootingAttribute attribute(int n, std::string name, std::int64_t sortOrder,
                                std::vector<LiveShootingAttributeValue> values) {
  LiveShootingAttribute a;
  a.attributeID = id(n);
  a.displayName = std::move(name);
  a.sortOrder = sortOrder;
  a.values = std::move(values);
  return a;
}

class ShootingOriginalExportTest : public ::testing::Test {
 protected:
  ShootingOriginalExportTest() {
    // Values are picked by number in the tests: the pair 1, 3 gives the stem Anna_Studio and 2, 4
    // gives Ben_Outdoor.
    catalog = {attribute(1, "Client", 0, {value(1, "Anna"), value(2, "Ben")}),
               attribute(2, "Set", 1, {value(3, "Studio"), value(4, "Outdoor")})};
    config.attributeIDsInOrder = {id(1), id(2)};
    // item() writes into this folder, so it has to exist before the first call.
    std::filesystem::create_directories(dir / "src");
  }
  // A photo with its files on disk (a name without a file stands for a missing one).
  E::SourceItem item(std::string photoID, std::optional<std::pair<int, int>> values,
                     std::vector<std::string> files, std::vector<std::string> missing = {}) {
    E::SourceItem i;
    i.photoID = std::move(photoID);
    // Without values the map stays unset, which is how a photo that was never given attributes
    // looks.
    if (values) {
      i.attributeMap.emplace();
      i.attributeMap->set(id(1), id(100 + values->first));
      i.attributeMap->set(id(2), id(100 + values->second));
    }
    for (const auto& name : files) {
      // The photo ID goes in front so that equal file names of two photos do not overwrite each
      // other. The resource keeps the plain name.
      const auto path = dir / "src" / (i.photoID + "-" + name);
      // The content is the file's own name, so its size equals the length of that name. The byte
      // total checked further down relies on this.
      std::ofstream(path) << name;
      i.resources.push_back({name, path});
    }
    for (const auto& name : missing) i.resources.push_back({name, dir / "src" / ("gone-" + name)});
    return i;
  }
  std::vector<std::string> names(const E::Plan& plan) {
    std::vector<std::string> out;
    for (const auto& f : plan.files) out.push_back(f.destinationFileName);
    return out;
  }

  test::TempDir dir{"original-export"};
  std::vector<LiveShootingAttribute> catalog;
  E::Configuration config;
};

TEST_F(ShootingOriginalExportTest, NumbersContinuePerStemAndStepOverTakenNamesInAnyCase) {
  const std::vector<E::SourceItem> items = {item("p1", std::pair{1, 3}, {"A.JPG"}),
                                            item("p2", std::pair{1, 3}, {"B.HEIC"}),
                                            item("p3", std::pair{2, 4}, {"C.jpeg"})};
  struct Case {
    const char* name;
    std::set<std::string> existing;
    std::int64_t start;
    std::vector<std::string> expected;
  };
  // Each stem starts at the larger of the start number and one past its highest taken number. With
  // 41 taken, start 1 or 10 gives 042 and start 100 gives 100. Ben_Outdoor counts on its own, so
  // start 10 gives it 010. In the last row the .txt file takes 002 as well, which makes 003 the
  // next number.
  const Case cases[] = {
      {"empty destination", {}, 1, {"Anna_Studio_001.jpg", "Anna_Studio_002.heic", "Ben_Outdoor_001.jpeg"}},
      {"after the highest",
       {"anna_studio_041.JPG", "Anna_Studio_7.heic"},
       1,
       {"Anna_Studio_042.jpg", "Anna_Studio_043.heic", "Ben_Outdoor_001.jpeg"}},
      {"start above",
       {"Anna_Studio_041.jpg"},
       100,
       {"Anna_Studio_100.jpg", "Anna_Studio_101.heic", "Ben_Outdoor_100.jpeg"}},
      {"start below",
       {"Anna_Studio_041.jpg"},
       10,
       {"Anna_Studio_042.jpg", "Anna_Studio_043.heic", "Ben_Outdoor_010.jpeg"}},
      {"taken in another case",
       {"BEN_OUTDOOR_001.JPEG", "ben_outdoor_002.txt"},
       1,
       {"Anna_Studio_001.jpg", "Anna_Studio_002.heic", "Ben_Outdoor_003.jpeg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config.startNumber = c.start;
    EXPECT_EQ(names(E::makePlan(items, config, catalog, c.existing)), c.expected);
  }
}

TEST_F(ShootingOriginalExportTest, PairsShareANumberMissingFilesAreCountedAndStemsFallBack) {
  // "gone" has lost both files, "half" only its video, and "plain" has no attribute values.
  const std::vector<E::SourceItem> items = {
      item("live", std::pair{1, 3}, {"IMG_0001.HEIC", "IMG_0001.MOV"}),
      item("gone", std::pair{1, 3}, {}, {"X.HEIC", "X.MOV"}),
      item("half", std::pair{1, 3}, {"H.JPG"}, {"H.MOV"}),
      item("plain", std::nullopt, {"P.png"}),
  };
  // The taken .mov pushes the first photo to 002, although its still image would be free at 001.
  // "gone" uses up no number, so "half" follows with 003, and "plain" falls back to the stem Foto
  // with its own count.
  auto plan = E::makePlan(items, config, catalog, {"anna_studio_001.mov"});
  EXPECT_EQ(names(plan), (std::vector<std::string>{"Anna_Studio_002.heic", "Anna_Studio_002.mov",
                                                   "Anna_Studio_003.jpg", "Foto_001.png"}));
  // Two files of "gone" are missing, but photos are counted, not files. "half" still exports its
  // image and is left out of the count.
  EXPECT_EQ(plan.missingOriginalCount, 1);
  EXPECT_EQ(plan.files[0].sequenceNumber, plan.files[1].sequenceNumber);
  // The lengths of IMG_0001.HEIC, IMG_0001.MOV, H.JPG and P.png, 35 bytes together.
  EXPECT_EQ(plan.totalByteCount, 13 + 12 + 5 + 5);
  EXPECT_EQ(plan.files[3].id(), "plain|Foto_001.png");

  // The conversion planner's form: one extension for every file.
  auto converted = E::makePlan({items[3]}, config, catalog, {}, std::string("JPG"));
  // The extension was given as "JPG" and comes out in lower case, in place of the source's png.
  EXPECT_EQ(names(converted), std::vector<std::string>{"Foto_001.jpg"});
}

TEST_F(ShootingOriginalExportTest, DestinationListingHidesDotFilesButKeepsFolders) {
  const auto destination = dir / "dest";
  // This creates a folder that bears a file's name. It blocks that name just as a file would.
  std::filesystem::create_directories(destination / "Anna_Studio_001.jpg");
  std::ofstream(destination / ".Anna_Studio_002.jpg") << "hidden";
  EXPECT_EQ(E::basenames(destination), std::set<std::string>{"Anna_Studio_001.jpg"});
  // A destination that does not exist gives an empty set, not an error.
  EXPECT_TRUE(E::basenames(dir / "missing").empty());
  auto plan =
      E::makePlan({item("p", std::pair{1, 3}, {"a.jpg"})}, config, catalog, E::basenames(destination));
  // 002 is handed out although a dot file has that name behind its dot, since the listing leaves
  // such files out.
  EXPECT_EQ(names(plan), std::vector<std::string>{"Anna_Studio_002.jpg"});
}

TEST_F(ShootingOriginalExportTest, SmallRules) {
  // The width is a minimum: 7 is padded to 007, while 1234 keeps all its digits. A negative number
  // is treated as zero.
  EXPECT_EQ(E::formatNumber(7, NumberWidth::three), "007");
  EXPECT_EQ(E::formatNumber(1234, NumberWidth::three), "1234");
  EXPECT_EQ(E::formatNumber(-4, NumberWidth::two), "00");
  // White space around the stem and dots around the extension are stripped, and the extension is
  // put in lower case. A blank stem becomes Foto, and an empty extension adds no dot.
  EXPECT_EQ(E::fileName("  Anna Studio \n", 1, NumberWidth::one, Separator::space, ".HEIC."),
            "Anna Studio 1.heic");
  EXPECT_EQ(E::fileName(" ", 10, NumberWidth::one, Separator::hyphen, ""), "Foto-10");

  // studio_12.jpg gives the answer. Studio_+20 would give 20 if a sign were accepted, and the
  // twenty nines do not fit in 64 bits, so that name has to be skipped and not wrapped or clamped.
  const std::set<std::string> existing = {
      "studio_12.jpg",   "STUDIO_7",       "Studio_0003.heic",
      "Studio_12_b.jpg", "Studio_.jpg",    "Studio-12.jpg",
      "Studio_A_3.jpg",  "Studio_+20.jpg", "Studio_99999999999999999999.jpg"};
  EXPECT_EQ(E::highestExistingSequence("Studio", Separator::underscore, existing), 12);

  // B and A share sort order 1 and are listed with B first, yet A must come out ahead. Equal sort
  // orders are therefore not left in the order they arrive.
  std::vector<LiveShootingAttribute> unordered = {attribute(3, "C", 2, {}), attribute(5, "B", 1, {}),
                                                  attribute(4, "A", 1, {})};
  E::Configuration c;
  c.startNumber = -5;
  const auto sane = c.sanitized(unordered);
  EXPECT_EQ(sane.attributeIDsInOrder, (std::vector<UUID>{id(4), id(5), id(3)}));
  EXPECT_EQ(sane.startNumber, 1);
  // A list that is already set is filtered, not rebuilt: id(9) is not in the catalog and drops
  // out, while the repeated id(3) stays twice.
  c.attributeIDsInOrder = {id(9), id(3), id(3)};
  EXPECT_EQ(c.sanitized(unordered).attributeIDsInOrder, (std::vector<UUID>{id(3), id(3)}));

  auto json = encodeJson(sane);
  ASSERT_TRUE(json);
  EXPECT_EQ(decodeJson<E::Configuration>(*json), sane);
  // A separator or number width outside the known ones makes decoding fail as a whole; no default
  // takes its place.
  EXPECT_FALSE(decodeJson<E::Configuration>(
      R"({"attributeIDsInOrder":[],"separator":".","numberWidth":3,"startNumber":1})"));
  EXPECT_FALSE(decodeJson<E::Configuration>(
      R"({"attributeIDsInOrder":[],"separator":"_","numberWidth":4,"startNumber":1})"));

  // The second argument affects how much is hashed: 1 << 20 is far more than the file's three
  // bytes, while 0 gives a different digest for the same file. A file that cannot be opened
  // throws.
  std::ofstream(dir / "abc.txt") << "abc";
  EXPECT_EQ(E::sha256(dir / "abc.txt", 1 << 20),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(E::sha256(dir / "abc.txt", 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_THROW(E::sha256(dir / "none", 10), std::system_error);
}

TEST_F(ShootingOriginalExportTest, LongStemsAreCutByCharactersAndThenToFitTheNameLimit) {
  // Replaces the display name behind value 1, so the stem becomes that name plus "_Studio". The
  // catalog and configuration are captured by reference, so each call sees their current state.
  auto plan = [&](const std::string& name, std::string file = "x.JPEG") {
    catalog[0].values[0].displayName = name;
    return E::makePlan({item("p", std::pair{1, 3}, {std::move(file)})}, config, catalog, {});
  };
  // Over 180 characters: cut to 180, then the underscore the cut left at the end goes.
  const std::string ascii200 = std::string(179, 'a') + "_" + std::string(20, 'b');
  auto cut = plan(ascii200);
  EXPECT_EQ(cut.files[0].baseStem, std::string(179, 'a'));
  const std::string exact = std::string(173, 'c');  // + "_Studio" = 180 characters: kept whole
  EXPECT_EQ(plan(exact).files[0].baseStem, exact + "_Studio");

  // 150 two-byte characters pass 255 bytes with number, extension and the temporary name's 57 bytes.
  std::string umlauts;
  // Each pass adds one character of two bytes, 300 bytes in all. With "_Studio" the stem has 157
  // characters, so the limit of 180 does not cut it and only the byte limit does.
  for (int i = 0; i < 150; ++i) umlauts += "\xC3\xA4";  // "ä"
  auto fitted = plan(umlauts, "clip.livephoto-video");
  const auto& name = fitted.files[0].destinationFileName;
  // 255 less 57 leaves 198 bytes for the name. The ending "_001.livephoto-video" takes 20 of them,
  // so at most 178 bytes or 89 characters remain for the stem.
  EXPECT_LE(name.size() + E::kTemporaryNameOverhead, E::kMaxFileNameBytes);
  EXPECT_TRUE(isValidUtf8(name));
  EXPECT_TRUE(name.ends_with("_001.livephoto-video"));
  // Less the 20-byte ending, the name is all stem. Half its bytes equals its character count only
  // if it consists of whole two-byte characters, so a cut through the middle of one would show.
  EXPECT_EQ(graphemeClusterCount(fitted.files[0].baseStem), (name.size() - 20) / 2);

  // A number longer than the room kept for it (a high start number, a destination counted far) cuts
  // the stem again for its own digits; a short stem keeps its whole name.
  const std::string nearStem = plan(umlauts).files[0].baseStem;
  // Thirteen digits in place of three need ten more bytes, which have to come out of the stem.
  config.startNumber = 1'000'000'000'000;
  const auto far = plan(umlauts);
  const auto& farName = far.files[0].destinationFileName;
  EXPECT_LE(farName.size() + E::kTemporaryNameOverhead, E::kMaxFileNameBytes) << farName;
  EXPECT_TRUE(isValidUtf8(farName));
  EXPECT_TRUE(farName.ends_with("\xC3\xA4_1000000000000.jpeg")) << farName;
  EXPECT_LT(far.files[0].baseStem.size(), nearStem.size());
  EXPECT_EQ(plan("Anna").files[0].destinationFileName, "Anna_Studio_1000000000000.jpeg");
}

}  // namespace
}  // namespace kelmora
