// Guards against a still's Live Photo identifier read wrongly from its maker note: the wrong byte
// order, an offset taken from the wrong base, or a truncated or foreign note read past its end.
#include "Mac/Import/AppleMakerNote.hpp"

#include <gtest/gtest.h>

#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

TEST(AppleMakerNote, TheMediaGroupIdentifierIsReadInEitherByteOrderAndNothingPastTheNote) {
  const std::string id = "1F2E3D4C-0000-4000-8000-ABCDEF012345";
  const auto big = ImageFixtures::appleMakerNote(id);
  auto truncated = big;
  truncated.resize(truncated.size() - 10);
  auto foreign = big;
  foreign[0] = 'X';
  auto badOrder = big;
  badOrder[12] = 'X';
  auto pastTheEnd = big;
  pastTheEnd[14 + 2 + 12 + 11] = 0xF0;  // the identifier's offset points far past the note
  struct Case {
    const char* what;
    std::vector<std::uint8_t> note;
    std::optional<std::string> identifier;
  };
  const Case cases[] = {
      {"big-endian", big, id},
      {"little-endian", ImageFixtures::appleMakerNote(id, true), id},
      {"a short value held in the entry", ImageFixtures::appleMakerNote("AB"), "AB"},
      {"truncated value", truncated, std::nullopt},
      {"another maker's note", foreign, std::nullopt},
      {"unknown byte order", badOrder, std::nullopt},
      {"offset past the end", pastTheEnd, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AppleMakerNote::mediaGroupIdentifier(c.note), c.identifier) << c.what;
}

}  // namespace
}  // namespace kelmora
