// Guards against file names built from attribute values that are unsafe (separators, control
// characters, device names), too long for the file system in bytes, or that collide regardless of case.

#include "Shared/Attributes/ShootingAttributeFilename.hpp"
#include "Shared/Text/UnicodeText.hpp"
#include "tests/Shared/AttributeEngine/AttributeFixture.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace attribute_fixture;
namespace Name = ShootingAttributeFilename;

TEST(ShootingAttributeFilename, SanitizeStemComponent) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Spaces and separators become underscores, runs collapse into one, dots and underscores are
  // trimmed from the ends, and control and format characters vanish without a replacement. The
  // device name check runs on the trimmed result: "Con." becomes "Con" and then "_Con", while
  // "AUX.txt" is not a bare device name and stays. Dropping the joiners splits the family emoji
  // into three.
  const Case cases[] = {
      {"  Anna Maria \n", "Anna_Maria"},
      {"a/b:c", "a_b_c"},
      {"one\ttwo", "onetwo"},
      {"a  b", "a_b"},
      {"a___b", "a_b"},
      {"_.word._", "word"},
      {"con", "_con"},
      {"Con.", "_Con"},
      {"LPT1", "_LPT1"},
      {"COM2", "COM2"},
      {"AUX.txt", "AUX.txt"},
      {"50%", "50"},
      {"...", ""},
      {"\"*<>?\\|x", "x"},
      {"a\u00A0b\u2003c", "a_b_c"},
      {"zero\u200Bwidth", "zerowidth"},  // Cf dropped
      {"\u5199\u771F \U0001F468\u200D\U0001F469\u200D\U0001F467",
       "\u5199\u771F_\U0001F468\U0001F469\U0001F467"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Name::sanitizeStemComponent(c.in), c.out) << c.in;
  }
  // The length is given explicitly because a plain C string would end at the NUL and test only
  // "a".
  EXPECT_EQ(Name::sanitizeStemComponent(std::string_view("a\0b", 3)), "ab");
}

TEST(ShootingAttributeFilename, StemPartsOrderAndFallback) {
  // B stands before A with the same sortOrder 1, yet Anna must come first, so ties are not settled
  // by list position. C sorts first but its value sanitises to nothing and leaves no gap or extra
  // underscore. The group attribute takes part like the others.
  std::vector<LiveShootingAttribute> catalog = {
      attribute(0xB0, "B", 1, {value(0xB1, "Portrait", 0)}),
      attribute(0xA0, "A", 1, {value(0xA1, " Anna ", 0)}),
      attribute(0xC0, "C", 0, {value(0xC1, "...", 0)}),
      attribute(0xD0, "Gruppe", 5, {value(0xD1, "Gruppe A", 0, uuid(9))},
                LiveShootingAttributeRole::legacyGroup),
  };
  LiveShootingPhotoAttributeMap map;
  map.set(uuid(0xA0), uuid(0xA1));
  map.set(uuid(0xB0), uuid(0xB1));
  map.set(uuid(0xC0), uuid(0xC1));  // sanitises to nothing
  map.set(uuid(0xD0), uuid(0xD1));
  map.set(uuid(0xE0), uuid(0xE1));  // not in the catalog
  EXPECT_EQ(Name::attributeStemParts(catalog, map),
            (std::vector<std::string>{"Anna", "Portrait", "Gruppe_A"}));
  // A photo without a map gives no parts, which is what sends stem to its fallback below.
  EXPECT_EQ(Name::attributeStemParts(catalog, std::nullopt), std::vector<std::string>{});

  // Only B and A remain, giving the 13-character stem "Anna_Portrait" for the limits that follow.
  catalog.resize(2);
  EXPECT_EQ(Name::stem(catalog, map, "x", 180), "Anna_Portrait");
  EXPECT_EQ(Name::stem(catalog, map, "x", 10), "Anna_Portr");
  EXPECT_EQ(Name::stem(catalog, map, "x", 5), "Anna_Portrait");  // 8 or less never cuts
  // Nine is the smallest limit that cuts; at eight or below the stem is left whole.
  EXPECT_EQ(Name::stem(catalog, map, "x", 9), "Anna_Port");
  EXPECT_EQ(Name::stem(catalog, map, "x", 11), "Anna_Portra");
  EXPECT_EQ(Name::truncateStem("Anna_Maria_X", 10), "Anna_Maria");
  EXPECT_EQ(Name::truncateStem("Annamaria._x", 11), "Annamaria");  // cut trimmed of "._"
  // Without any part, the stem falls back to the photo id: its first eight letters and digits in
  // upper case, here 00000ABC, after the word Foto.
  const std::string photo = uuid(0xABC).lowercaseString() + "-device-7";
  EXPECT_EQ(Name::stem(catalog, std::nullopt, photo, 180), "Foto_00000ABC");
}

TEST(ShootingAttributeFilename, ShortPhotoToken) {
  // Hyphens are skipped before counting, and an id shorter than eight is used as it is, without
  // padding.
  EXPECT_EQ(Name::shortPhotoToken("ab-cd"), "ABCD");
  EXPECT_EQ(Name::shortPhotoToken("0a1b2c3d-9999-4000"), "0A1B2C3D");
  // The limit counts characters, not bytes: the three accented letters and five digits make eight
  // characters but eleven bytes.
  EXPECT_EQ(Name::shortPhotoToken("\u00E9t\u00E9-12345678"), "\u00C9T\u00C912345");
  // With no letter or digit to use, the token is made up at random, so only its length and
  // alphabet can be checked.
  const auto random = Name::shortPhotoToken("--//--");
  EXPECT_EQ(random.size(), 8u);
  EXPECT_EQ(random.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(ShootingAttributeFilename, StemsStayWithinTheByteLimitOnCharacterBoundaries) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Few characters but many bytes: 179 x 3 = 537, 60 x 18 = 1080 and 170 x 3 = 510. A limit
  // counted in characters alone would let such names through.
  std::string cjk, family, nfd;
  for (int i = 0; i < 179; ++i) cjk += "\u5199";                                        // 3 bytes each
  for (int i = 0; i < 60; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 18 bytes each
  for (int i = 0; i < 170; ++i) nfd += "e\u0301";  // 3 bytes per character
  const Case cases[] = {{"CJK", cjk}, {"emoji ZWJ", family}, {"NFD", nfd}};
  for (const auto& c : cases) {
    const auto stem = Name::truncateStem(c.text, Name::defaultMaxStemLength);
    EXPECT_LE(stem.size(), Name::maxStemBytes) << c.name;
    EXPECT_TRUE(isValidUtf8(stem)) << c.name;
    // Truncation may only cut the end; the kept part must match the input byte for byte.
    EXPECT_EQ(c.text.substr(0, stem.size()), stem) << c.name;
    // Each text repeats one cluster, so the quotient is its size, for example 18 bytes for a
    // family. A cut inside a family would still count as a cluster but have fewer bytes than 18,
    // and the two sides would differ.
    EXPECT_EQ(graphemeClusterCount(stem) * (c.text.size() / graphemeClusterCount(c.text)), stem.size())
        << c.name;
    std::set<std::string> existing;
    // Twelve rounds give the plain name and then -2 up to -12, so the growing number suffix has to
    // fit within the byte limit as well.
    for (int n = 0; n < 12; ++n) {
      const auto name = Name::filename(stem, "jpeg", existing);
      EXPECT_LE(name.size(), Name::maxFilenameBytes) << c.name;
      EXPECT_TRUE(isValidUtf8(name)) << c.name;
      EXPECT_TRUE(existing.insert(name).second) << c.name;
    }
    // Even an unlimited stem and a long extension give a name the file system takes.
    const auto long_ = Name::filename(c.text + c.text, std::string(40, 'x'), {});
    EXPECT_LE(long_.size(), Name::maxFilenameBytes) << c.name;
    EXPECT_TRUE(isValidUtf8(long_)) << c.name;
  }
}

TEST(ShootingAttributeFilename, NumberingIgnoresCase) {
  // The extension loses its dot and is written in lower case. Both "Anna.jpg" and "Anna-2.jpg" are
  // taken apart from case, so the first free number is 3.
  EXPECT_EQ(Name::filename("Anna", ".JPG", {"anna.jpg", "ANNA-2.JPG"}), "Anna-3.jpg");
  EXPECT_EQ(Name::filename("Anna", "jpg", {}), "Anna.jpg");
  // An empty stem becomes Foto, and an empty extension adds no dot. Numbering starts at 2, as the
  // next line shows.
  EXPECT_EQ(Name::filename("", "", {}), "Foto");
  EXPECT_EQ(Name::filename("Foto", "", {"foto"}), "Foto-2");
  // The stem passes the device name rule here too, since callers may hand over one that was not
  // built by stem.
  EXPECT_EQ(Name::filename("con", "jpg", {}), "_con.jpg");
  // NFC and NFD spellings are different names on disk and are numbered only against their own form.
  EXPECT_EQ(Name::filename("Caf\u00E9", "jpg", {"caf\u00E9.jpg"}), "Caf\u00E9-2.jpg");
  EXPECT_EQ(Name::filename("\u0130stanbul", "jpg", {"i\u0307stanbul.jpg"}), "\u0130stanbul-2.jpg");
}

TEST(ShootingAttributeFilename, SidecarFilename) {
  EXPECT_EQ(Name::sidecarFilename("IMG_0001.HEIC", "XMP"), "IMG_0001.xmp");
  EXPECT_EQ(Name::sidecarFilename("IMG_0001.HEIC", ".xmp."), "IMG_0001.xmp");
  EXPECT_EQ(Name::sidecarFilename("IMG_0001.HEIC", ""), "IMG_0001");
  // An extension made only of dots counts as empty, so no trailing dot is left on the name.
  EXPECT_EQ(Name::sidecarFilename("IMG_0001.HEIC", "..."), "IMG_0001");
  // Only the last extension is replaced; the earlier dot belongs to the stem.
  EXPECT_EQ(Name::sidecarFilename("a.b.tif", "xmp"), "a.b.xmp");
}

}  // namespace
}  // namespace kelmora
