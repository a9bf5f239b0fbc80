// Guards the one identity of a camera file against two spellings of one photo getting two keys (so it
// is fetched twice) and two photos sharing one key (so one is never fetched).
#include "Shared/SaveToFolder/KelmoraPhotoIdentity.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using std::nullopt;

TEST(KelmoraPhotoIdentity, ClaimKeyTrimsAndLowerCasesTheNameAndWritesTheSize) {
  const struct {
    std::optional<std::string_view> name;
    std::optional<std::int64_t> size;
    const char* key;
  } cases[] = {
      {" IMG_0042.HEIC ", 2'048'000, "file:img_0042.heic|s:2048000"},
      {"\n\tIMG_0042.heic\r\n", 2'048'000, "file:img_0042.heic|s:2048000"},
      {nullopt, nullopt, "file:|s:0"},
      {"", 0, "file:|s:0"},
      {"IMG_1.JPG", nullopt, "file:img_1.jpg|s:0"},
      {"IMG_1.JPG", 0, "file:img_1.jpg|s:0"},
      {"IMG 1.JPG", 5, "file:img 1.jpg|s:5"},    // inner white space stays
      {"IMG  1.JPG", 5, "file:img  1.jpg|s:5"},  // ... so this is another photo
      {"ÄRGER.JPG", 9'000'000'000, "file:ärger.jpg|s:9000000000"},
      {"IMG_1.JPG", -1, "file:img_1.jpg|s:-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KelmoraPhotoIdentity::claimKey(c.name, c.size), c.key) << c.name.value_or("(none)");
  }
  EXPECT_EQ(KelmoraPhotoIdentity::nameKey(" Clip.MOV\n"), "clip.mov");
  EXPECT_EQ(KelmoraPhotoIdentity::nameKey(nullopt), "");
}

}  // namespace
}  // namespace kelmora
