// Guards known-libraries.json decoding: one damaged library entry must cost only itself, never the
// whole list of known libraries, and what is written must read back unchanged.
#include "Shared/Library/KnownLibrariesFile.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// The bookmark is Base64 for the bytes 1, 2, 3, which the decode test compares, and the unknown
// key extra must not get the entry rejected.
constexpr const char* kGood =
    R"({"libraryID":"AAAAAAAA-0000-4000-8000-000000000001","name":"A","path":"/p/A.kelmoralibrary",)"
    R"("bookmark":"AQID","isLocalDefault":true,"customName":"Studio","extra":1})";

TEST(KnownLibrariesFile, DecodesEntryByEntry) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;
    std::size_t rejected;
  };
  // In order: an ID that is no UUID, a missing isLocalDefault, a bookmark that is not Base64, and
  // a number where an object belongs.
  const std::string bad[] = {
      R"({"libraryID":"nope","name":"B","path":"/b","isLocalDefault":false})",
      R"({"libraryID":"BBBBBBBB-0000-4000-8000-000000000002","name":"B","path":"/b"})",
      R"({"libraryID":"BBBBBBBB-0000-4000-8000-000000000002","name":"B","path":"/b","bookmark":"***","isLocalDefault":false})",
      R"(17)",
  };
  // Version 7 in the first row shows that decoding does not insist on version 1. In two rows the
  // damaged entry comes before the good one, so decoding has to go on after a rejection. The last
  // row has no libraries at all, yet its unreadable active ID still counts as one rejected entry.
  const Case cases[] = {
      {"all good", std::string(R"({"formatVersion":7,"libraries":[)") + kGood + "]}", 1, 0},
      {"bad UUID", std::string(R"({"formatVersion":1,"libraries":[)") + kGood + "," + bad[0] + "]}", 1, 1},
      {"missing isLocalDefault",
       std::string(R"({"formatVersion":1,"libraries":[)") + bad[1] + "," + kGood + "]}", 1, 1},
      {"bad Base64", std::string(R"({"formatVersion":1,"libraries":[)") + bad[2] + "]}", 0, 1},
      {"not an object", std::string(R"({"formatVersion":1,"libraries":[)") + bad[3] + "," + kGood + "]}", 1,
       1},
      {"bad active ID", std::string(R"({"formatVersion":1,"activeLibraryID":"x","libraries":[]})"), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decodeKnownLibraries(c.text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->file.libraries.size(), c.records);
    EXPECT_EQ(decoded->rejectedEntries, c.rejected);
    // In the rows that expect one record it is kGood that survives, so its fields can be checked
    // whichever position it had in the text.
    if (c.records == 1) {
      const auto& record = decoded->file.libraries.front();
      EXPECT_EQ(record.name, "A");
      EXPECT_EQ(record.bookmark, (std::vector<std::uint8_t>{1, 2, 3}));
      EXPECT_EQ(record.customName, "Studio");
    }
  }
}

// Damage outside the entries fails the whole decode instead of being counted: formatVersion must
// be there and be a number, and libraries must be there and be an array.
TEST(KnownLibrariesFile, UnreadableShapesFail) {
  for (const char* text :
       {"", "[]", R"({"libraries":[]})", R"({"formatVersion":1})", R"({"formatVersion":"1","libraries":[]})",
        R"({"formatVersion":1,"libraries":{}})"}) {
    EXPECT_FALSE(decodeKnownLibraries(text)) << text;
  }
}

TEST(KnownLibrariesFile, RoundTripWritesVersionOne) {
  KnownLibrariesFile file;
  // The encoder must not carry this 7 over. It is set to 1 further down, before the comparison,
  // because that is what the text should hold.
  file.formatVersion = 7;
  file.activeLibraryID = *UUID::parse("aaaaaaaa-0000-4000-8000-000000000001");
  file.libraries.push_back(
      {*file.activeLibraryID, "A", "/p/A.kelmoralibrary", std::nullopt, true, std::nullopt});
  // This record fills both optional fields and the first fills neither, so both forms make the
  // round trip. The bytes 0 and 255 are the extremes of a byte, and two bytes do not fill a Base64
  // group of three.
  file.libraries.push_back(
      {UUID::random(), "B", "/q/B.kelmoralibrary", std::vector<std::uint8_t>{0, 255}, false, "Second"});
  const auto text = encodeKnownLibraries(file);
  ASSERT_TRUE(text);
  // The first record has neither value, so a writer that put null for an empty optional would be
  // caught here.
  EXPECT_EQ(text->find("bookmark\":null"), std::string::npos);
  EXPECT_EQ(text->find("customName\":null"), std::string::npos);
  const auto decoded = decodeKnownLibraries(*text);
  ASSERT_TRUE(decoded);
  file.formatVersion = 1;
  EXPECT_EQ(decoded->file, file);
  EXPECT_EQ(decoded->rejectedEntries, 0u);
}

}  // namespace
}  // namespace kelmora
