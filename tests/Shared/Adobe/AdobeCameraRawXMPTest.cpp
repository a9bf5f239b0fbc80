// Guards the sidecar packets Adobe's applications read beside a handed-off copy: a number written with
// the user's decimal comma ("0,5" under a German locale), a property in the wrong order or form, a packet
// other XMP readers reject, rows that tell the user the wrong thing about what was carried over, and a
// reader that loses values another writer put in the other form or crashes on a large packet.
#include "Shared/Adobe/AdobeCameraRawXMP.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Shared/Adobe/AdobeCameraRawXMPReader.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace AdobeCameraRawXMP;
using WB = ShootingWhiteBalance;

// Every test here runs with the process in a German locale, as the application runs for a German user.
class GermanLocale : public ::testing::Test {
 protected:
  // Both locales are switched, since printf-like functions follow the C locale and streams follow
  // the C++ one. A missing German locale fails the test, because under the C locale every number
  // would have a point anyway and the tests would prove nothing.
  void SetUp() override {
    // Copied into a string, because a later setlocale call may overwrite the buffer this pointer
    // refers to.
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 is not installed (locales-all)";
    std::locale::global(std::locale("de_DE.UTF-8"));
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    ASSERT_STREQ(buffer, "0,5");  // the locale really is in force
  }
  // GoogleTest calls this even after a fatal failure in SetUp, so saved_ is filled before the
  // first assertion there.
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    std::locale::global(std::locale::classic());
  }

 private:
  std::string saved_;
};

// Wraps the attributes in the fixed frame of a packet, one per line and indented by three spaces,
// with the closing bracket directly after the last one. The asShotPlain case spells out a whole
// packet instead, so the frame is not checked against this helper alone.
std::string packetWith(const std::vector<std::string>& attributes) {
  std::string out =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "   xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"";
  for (const auto& a : attributes) out += "\n   " + a;
  out += ">\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return out;
}

// One value in one colour is enough to make the settings differ from the identity.
ShootingDevelopSettings aquaOnly() {
  ShootingDevelopSettings s;
  s.hsl.aqua.hue = 12.5;
  return s;
}

// Not zero, but so small that the settings must still count as the identity. One global value and
// one colour value are set, so the tolerance has to hold for both.
ShootingDevelopSettings belowTolerance() {
  ShootingDevelopSettings s;
  s.exposure = 1e-10;
  s.hsl.red.luminance = -1e-10;
  return s;
}

struct GoldenCase {
  std::string name;
  WB balance;
  std::optional<PhotoCropGeometry> crop;
  std::optional<ShootingDevelopSettings> develop;
  std::string packet;
};
// GoogleTest finds this by argument type and prints the short name in place of the whole
// structure.
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case pins one rule. 5499.5 K is written as 5500. A quarter turn with full edges still
// writes a crop from 0 to 1, but the turn itself appears nowhere. An angle of 0.00005 stays in
// plain decimals and does not become 5e-05. One changed colour brings in all the tone values as 0
// and the three values of that colour, but no other colour. Settings within the tolerance write no
// develop values at all.
const std::vector<GoldenCase> kGolden = {
    {"asShotPlain", WB::asShot(), std::nullopt, std::nullopt,
     "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
     " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
     "  <rdf:Description rdf:about=\"\"\n"
     "   xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
     "   crs:HasSettings=\"True\"\n"
     "   crs:WhiteBalance=\"As Shot\">\n"
     "  </rdf:Description>\n"
     " </rdf:RDF>\n"
     "</x:xmpmeta>\n"
     "<?xpacket end=\"w\"?>"},
    {"manualHalfKelvinRoundsUp", WB{WB::Mode::manual, 5499.5, -10}, std::nullopt, std::nullopt,
     packetWith({R"(crs:HasSettings="True")", R"(crs:WhiteBalance="Custom")", R"(crs:Temperature="5500")",
                 R"(crs:Tint="-10")"})},
    {"quarterTurnOnly", WB::asShot(), PhotoCropGeometry::edges(0, 0, 1, 1, 0, 1), std::nullopt,
     packetWith({R"(crs:HasSettings="True")", R"(crs:WhiteBalance="As Shot")", R"(crs:HasCrop="True")",
                 R"(crs:CropLeft="0")", R"(crs:CropTop="0")", R"(crs:CropRight="1")", R"(crs:CropBottom="1")",
                 R"(crs:CropAngle="0")", R"(crs:AlreadyApplied="False")"})},
    {"tinyAngle", WB::asShot(), PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, 0.00005, 0), std::nullopt,
     packetWith({R"(crs:HasSettings="True")", R"(crs:WhiteBalance="As Shot")", R"(crs:HasCrop="True")",
                 R"(crs:CropLeft="0.1")", R"(crs:CropTop="0.05")", R"(crs:CropRight="0.9")",
                 R"(crs:CropBottom="0.95")", R"(crs:CropAngle="0.00005")", R"(crs:AlreadyApplied="False")"})},
    {"oneHSLChannel", WB::asShot(), std::nullopt, aquaOnly(),
     packetWith({R"(crs:HasSettings="True")", R"(crs:WhiteBalance="As Shot")", R"(crs:Exposure2012="0")",
                 R"(crs:Contrast2012="0")", R"(crs:Highlights2012="0")", R"(crs:Shadows2012="0")",
                 R"(crs:Whites2012="0")", R"(crs:Blacks2012="0")", R"(crs:Vibrance="0")",
                 R"(crs:Saturation="0")", R"(crs:HueAdjustmentAqua="12.5")",
                 R"(crs:SaturationAdjustmentAqua="0")", R"(crs:LuminanceAdjustmentAqua="0")"})},
    {"identityDevelop", WB::asShot(), std::nullopt, belowTolerance(),
     packetWith({R"(crs:HasSettings="True")", R"(crs:WhiteBalance="As Shot")"})},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from GermanLocale.
class SidecarGolden : public GermanLocale, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(SidecarGolden, PacketIsByteForByteUnderAGermanLocale) {
  const auto& c = GetParam();
  // The whole text is compared, so the order of the attributes, the spacing and the number format
  // are all fixed by the cases.
  EXPECT_EQ(sidecarXML(plan(c.balance, c.crop, false, false, c.develop)), c.packet);
}
INSTANTIATE_TEST_SUITE_P(AdobeCameraRawXMP, SidecarGolden, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return info.param.name; });

using AdobeCameraRawXMPPlan = GermanLocale;

// The suite name is an alias of GermanLocale, which gives these tests a name of their own while
// they run with the same locale set-up.
TEST_F(AdobeCameraRawXMPPlan, RowsSayWhatIsAndIsNotCarriedOver) {
  using S = SupportStatus;
  auto names = [](const ExportPlan& p) {
    std::vector<std::pair<std::string, S>> out;
    for (const auto& item : p.items) out.emplace_back(item.name, item.status);
    return out;
  };
  // Develop settings within the tolerance are treated like missing ones: the plan carries none and
  // their row says notApplicable.
  const auto plain = plan(WB::asShot(), std::nullopt, false, false, belowTolerance());
  EXPECT_EQ(names(plain), (std::vector<std::pair<std::string, S>>{
                              {"Weissabgleich", S::implementedUnverified},
                              {"Zuschnitt", S::notApplicable},
                              {"Belichtung / Tonwerte / Farbe / HSL", S::notApplicable}}));
  EXPECT_FALSE(plain.develop);
  EXPECT_EQ(plain.items[1].detail, "Kein Crop");

  const auto turned =
      plan(WB::asShot(), PhotoCropGeometry::edges(0, 0, 1, 1, 0, 5), false, false, std::nullopt);
  // Five quarter turns are reduced to one, as 5 = 4 + 1. A turn is not handed over, so the plan
  // sets a flag and adds a row for it before the crop row, while the crop itself stays in the
  // plan.
  EXPECT_TRUE(turned.skippedQuarterTurns);
  ASSERT_TRUE(turned.crop);
  EXPECT_EQ(turned.crop->rotationQuarterTurns, 1);
  EXPECT_EQ(names(turned)[1], (std::pair<std::string, S>{"Rotation (90°-Schritte)", S::notTransferred}));
  EXPECT_EQ(names(turned)[2],
            (std::pair<std::string, S>{"Zuschnitt / Begradigen", S::implementedUnverified}));

  // A straighten below a ten-thousandth of a degree gets no row of its own.
  const auto tiny =
      plan(WB::asShot(), PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0.00005, 0), false, false, {});
  const auto straightened =
      plan(WB::asShot(), PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, -2.5, 0), false, false, {});
  // 0.00005 degrees lies below the limit of 0.0001 and -2.5 lies above it by its size, so only the
  // second gains a row. The tiny angle is still written to the packet, as the tinyAngle case
  // shows.
  EXPECT_EQ(tiny.items.size(), 3u);
  ASSERT_EQ(straightened.items.size(), 4u);
  EXPECT_EQ(straightened.items[2].name, "Begradigen");

  // Manual white balance without values falls back to 5500 K and a tint of 0. With both flags set
  // and a crop, a straighten and a develop change present, the plan reaches six rows.
  auto everything = plan(WB{WB::Mode::manual, std::nullopt, std::nullopt},
                         PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, -2.5, 0), true, true, aquaOnly());
  EXPECT_EQ(everything.items.size(), 6u);
  EXPECT_EQ(everything.temperatureKelvin, 5500);
  EXPECT_EQ(everything.tint, 0);
  EXPECT_EQ(everything.items.back().detail,
            "crs:Exposure2012… + Vibrance/Saturation + Hue/Sat/Lum Adjustment* — Rendering ≠ Adobe pixels");
  std::vector<std::string> unsupported;
  // Of the six rows only the two that stand for something left out may be listed here; the
  // carried-over ones must not appear.
  for (const auto& item : everything.unsupportedUserFacing()) unsupported.push_back(item.name);
  EXPECT_EQ(unsupported, (std::vector<std::string>{"Depth / Refocus", "HEIC/JPEG-Weissabgleich"}));
}

// At most six decimals are kept, so 0.1234567 becomes 0.123457, and 12 loses its point along with
// its zeros. -0.0000004 rounds to zero but keeps its sign. Large values get neither an exponent
// nor a thousands separator, and values that are not finite give an empty text.
TEST_F(AdobeCameraRawXMPPlan, NumbersKeepAPointAndDropTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0.5"},
               {12, "12"},
               {0, "0"},
               {-0.25, "-0.25"},
               {0.1234567, "0.123457"},
               {-0.0000004, "-0"},
               {1234567.5, "1234567.5"},
               {NAN, ""},
               {INFINITY, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(formatNumber(c.value), c.text);
  }
}

// The straightened, white-balanced and developed photo that other programs must read as we meant it.
std::string fullPacket() {
  // A fraction, a negative number and one colour value, so that the other programs meet each kind
  // of develop value.
  ShootingDevelopSettings develop;
  develop.exposure = 0.75;
  develop.contrast = -12;
  develop.hsl.blue.saturation = 20;
  return sidecarXML(plan(WB{WB::Mode::manual, 5500, -10},
                         PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0), false, false, develop));
}

TEST_F(AdobeCameraRawXMPPlan, ExifToolExivAndXmllintReadTheSidecarAsMeant) {
  // Missing tools fail this test rather than skip it, so the check by other programs cannot drop
  // out unnoticed.
  ASSERT_TRUE(testing::toolsInstalled({"exiftool", "exiv2", "xmllint"}));
  test::TempDir dir("kelmora-xmp");
  const fs::path file = dir / "photo.xmp";
  std::ofstream(file, std::ios::binary) << fullPacket();

  // Only checks that the file is well-formed XML; the meaning of the values is left to the two
  // programs below.
  EXPECT_EQ(testing::runTool({"xmllint", "--noout", file.string()}).exitCode, 0);

  const auto exif = testing::runTool({"exiftool", "-j", "-n", "-XMP-crs:all", file.string()});
  ASSERT_EQ(exif.exitCode, 0) << exif.errors;
  // ExifTool prints an array with one object per file, hence the first element.
  const auto tags = nlohmann::json::parse(exif.output).at(0);
  // exiftool's numeric output gives XMP booleans as the words they are.
  EXPECT_EQ(tags.at("HasSettings").dump(), "true");
  EXPECT_EQ(tags.at("HasCrop").dump(), "true");
  EXPECT_EQ(tags.at("WhiteBalance"), "Custom");
  EXPECT_EQ(tags.at("ColorTemperature"), 5500);  // ExifTool's name for crs:Temperature
  EXPECT_EQ(tags.at("Tint"), -10);
  // Comparing doubles exactly works here: the short decimal text 0.1 is parsed to the same nearest
  // double as the literal.
  EXPECT_EQ(tags.at("CropLeft"), 0.1);
  EXPECT_EQ(tags.at("CropTop"), 0.05);
  EXPECT_EQ(tags.at("CropRight"), 0.9);
  EXPECT_EQ(tags.at("CropBottom"), 0.95);
  EXPECT_EQ(tags.at("CropAngle"), -2.5);
  EXPECT_EQ(tags.at("Exposure2012"), 0.75);
  EXPECT_EQ(tags.at("Contrast2012"), -12);
  EXPECT_EQ(tags.at("SaturationAdjustmentBlue"), 20);
  EXPECT_EQ(tags.at("AlreadyApplied").dump(), "false");

  const auto exiv = testing::runTool({"exiv2", "-PXkv", file.string()});
  ASSERT_EQ(exiv.exitCode, 0) << exiv.errors;
  // One "key value" line per property, the columns padded.
  std::map<std::string, std::string> exivValues;
  std::istringstream lines(exiv.output);
  // The key ends at the first white space, the padding is skipped, and the rest of the line is the
  // value, so a value with a space in it stays whole.
  for (std::string key, value; lines >> key && std::getline(lines >> std::ws, value);)
    exivValues[key] = value;
  const std::map<std::string, std::string> expected = {
      {"Xmp.crs.HasSettings", "True"},  {"Xmp.crs.WhiteBalance", "Custom"},
      {"Xmp.crs.Temperature", "5500"},  {"Xmp.crs.Tint", "-10"},
      {"Xmp.crs.HasCrop", "True"},      {"Xmp.crs.CropLeft", "0.1"},
      {"Xmp.crs.CropTop", "0.05"},      {"Xmp.crs.CropRight", "0.9"},
      {"Xmp.crs.CropBottom", "0.95"},   {"Xmp.crs.CropAngle", "-2.5"},
      {"Xmp.crs.Exposure2012", "0.75"}, {"Xmp.crs.AlreadyApplied", "False"}};
  // Compared as text, unlike the numbers above, so this also fixes how each value is spelled.
  // Looking up a missing key adds an empty string, which then fails the comparison and prints the
  // tool's full output.
  for (const auto& [key, value] : expected) EXPECT_EQ(exivValues[key], value) << key << "\n" << exiv.output;
}

using AdobeCameraRawXMPReader = GermanLocale;

// The round trip of the packet that the other programs were given: writer and reader must agree on
// every value that went in.
TEST_F(AdobeCameraRawXMPReader, OurPacketReadsBackToTheSameValues) {
  const auto read = TypedSettings::from(fullPacket());
  EXPECT_EQ(read.whiteBalance, "Custom");
  EXPECT_EQ(read.temperatureKelvin, 5500);
  EXPECT_EQ(read.tint, -10);
  EXPECT_EQ(read.hasCrop, true);
  // The geometry is compared as a whole, so the four edges, the angle and the absence of a quarter
  // turn all have to match.
  EXPECT_EQ(read.crop, PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0));
  EXPECT_FALSE(read.alreadyApplied);
  ASSERT_TRUE(read.develop);
  EXPECT_EQ(read.develop->exposure, 0.75);
  EXPECT_EQ(read.develop->contrast, -12);
  EXPECT_EQ(read.develop->hsl.blue.saturation, 20);
}

// The opposite direction: the packet comes from another writer. ExifTool puts simple properties
// into elements unless told otherwise, whereas our own packet uses attributes.
TEST_F(AdobeCameraRawXMPReader, ReadsSidecarsThatExifToolWrote) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool"}));
  test::TempDir dir("kelmora-xmp");
  const fs::path file = dir / "written.xmp";
  const auto made =
      testing::runTool({"exiftool", "-q", "-o", file.string(), "-XMP-crs:WhiteBalance=Custom",
                        "-XMP-crs:ColorTemperature=6100", "-XMP-crs:Tint=7", "-XMP-crs:HasCrop=True",
                        "-XMP-crs:CropLeft=0.2", "-XMP-crs:CropTop=0.1", "-XMP-crs:CropRight=0.8",
                        "-XMP-crs:CropBottom=0.7", "-XMP-crs:HueAdjustmentRed=-30"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  std::ifstream in(file, std::ios::binary);
  const std::string packet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto read = TypedSettings::from(packet);
  EXPECT_EQ(read.whiteBalance, "Custom");
  EXPECT_EQ(read.temperatureKelvin, 6100);
  EXPECT_EQ(read.tint, 7);
  EXPECT_EQ(read.hasCrop, true);
  // No angle was written, so the reader has to fill in 0 and still accept the crop.
  EXPECT_EQ(read.crop, PhotoCropGeometry::edges(0.2, 0.1, 0.8, 0.7, 0, 0));
  ASSERT_TRUE(read.develop);
  EXPECT_EQ(read.develop->hsl.red.hue, -30);
}

TEST_F(AdobeCameraRawXMPReader, AttributeAndElementFormsFollowTheirFallbackRules) {
  // A number attribute that does not parse falls back to the element; a crop edge does not.
  const auto values = parseDocumentedValues(
      R"(<d crs:Temperature="5500.0" crs:CropLeft="x"/><crs:Temperature>5600</crs:Temperature>)"
      R"(<crs:CropLeft>0.2</crs:CropLeft><crs:CropTop>0.1</crs:CropTop><crs:CropRight>1</crs:CropRight>)"
      R"(<crs:CropBottom>1</crs:CropBottom>)");
  // "5500.0" is not taken as a temperature, so the element's 5600 is used. CropLeft behaves
  // differently: its unreadable attribute blocks the element's 0.2 and the edge stays empty.
  // CropTop has no attribute, so its element counts.
  EXPECT_EQ(values.temperature, 5600);
  EXPECT_FALSE(values.cropLeft);
  EXPECT_EQ(values.cropTop, 0.1);
  // Three readable edges are not enough: with the left one unreadable there is no crop at all,
  // rather than one with a guessed edge.
  EXPECT_FALSE(TypedSettings::from(R"(<d crs:CropLeft="x"/><crs:CropLeft>0.2</crs:CropLeft>)"
                                   R"(<crs:CropTop>0</crs:CropTop><crs:CropRight>1</crs:CropRight>)"
                                   R"(<crs:CropBottom>1</crs:CropBottom>)")
                   .crop);

  // The first element whose text holds no tag wins; one with a nested tag is passed over.
  EXPECT_EQ(elementText("<crs:Tint><b/></crs:Tint><crs:Tint>3</crs:Tint>", "Tint"), "3");
  // With a repeated attribute the first one wins; a value without its closing quote gives nothing
  // instead of the rest of the text.
  EXPECT_EQ(attributeText(R"(crs:Tint="1" crs:Tint="2")", "Tint"), "1");
  EXPECT_FALSE(attributeText(R"(crs:Tint="unterminated)", "Tint"));

  const struct {
    const char* packet;
    std::optional<bool> hasCrop;
  } booleans[] = {{R"(crs:HasCrop="TRUE")", true},
                  {R"(crs:HasCrop="1")", true},
                  {R"(crs:HasCrop="False")", false},
                  {R"(crs:HasCrop="yes")", std::nullopt},
                  {"<crs:HasCrop>true</crs:HasCrop>", true}};
  // Three outcomes are told apart: "true" in either case and "1" mean yes, "False" means no, and a
  // word such as "yes" leaves the value unknown rather than false. The last row checks that
  // elements follow the same rule.
  for (const auto& b : booleans) {
    SCOPED_TRACE(b.packet);
    EXPECT_EQ(parseDocumentedValues(b.packet).hasCrop, b.hasCrop);
  }

  // Values are taken as written: white space, another prefix and entities are not looked through.
  EXPECT_FALSE(parseDocumentedValues("<crs:Tint>\n  12</crs:Tint>").tint);
  EXPECT_FALSE(
      parseDocumentedValues(R"(xmlns:acr="http://ns.adobe.com/camera-raw-settings/1.0/" acr:Tint="5")").tint);
  EXPECT_EQ(parseDocumentedValues(R"(crs:WhiteBalance="A &amp; B")").whiteBalance, "A &amp; B");
  // Tint takes a sign and an exponent: +2.5e1 is 25. Temperature is stricter and refuses a
  // fraction.
  EXPECT_EQ(parseDocumentedValues(R"(crs:Tint="+2.5e1")").tint, 25);
  EXPECT_FALSE(parseDocumentedValues(R"(crs:Temperature="5500.5")").temperature);
  // In the German locale a parser that follows the locale would read this as 2.5; here the comma
  // makes the value unreadable.
  EXPECT_FALSE(parseDocumentedValues(R"(crs:Tint="2,5")").tint);
}

TEST_F(AdobeCameraRawXMPReader, DevelopSettingsComeBackOnlyWhenTheyAreNotTheIdentity) {
  // Values that are present but all 0 give the same answer as a packet without any: no develop
  // settings.
  EXPECT_FALSE(developSettings(R"(crs:Exposure2012="0" crs:Contrast2012="0")"));
  EXPECT_FALSE(developSettings("nothing here"));
  const auto blue = developSettings(R"(crs:HueAdjustmentBlue="20")");
  ShootingDevelopSettings expected;
  expected.hsl.blue.hue = 20;
  EXPECT_EQ(blue, expected);
  // Out of range values are clamped; an unreadable one counts as 0.
  const auto clamped = developSettings(R"(crs:Exposure2012="9" crs:Contrast2012="nope" crs:Vibrance="nan")");
  // Exposure is cut from 9 to 5 and, as the only value that is not 0, is what keeps the settings
  // from being the identity. "nan" has to count as unreadable, since a clamp built on comparisons
  // would let it through.
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->exposure, 5);
  EXPECT_EQ(clamped->contrast, 0);
  EXPECT_EQ(clamped->vibrance, 0);
}

TEST_F(AdobeCameraRawXMPReader, HugePacketsAreScannedWithoutExhaustingTheStack) {
  // A pattern engine that recurses per character overflows the stack on values this long.
  const std::string value(8 << 20, '7');
  // White balance stands behind more than eight million digits, so the scan has to get past the
  // long value and still find what follows it.
  const auto attribute = "crs:Tint=\"" + value + "\" crs:WhiteBalance=\"Custom\"";
  EXPECT_EQ(attributeText(attribute, "Tint")->size(), value.size());
  EXPECT_EQ(parseDocumentedValues(attribute).whiteBalance, "Custom");
  // The second element is never closed; the first one must be returned in full regardless.
  const auto element = "<crs:Tint>" + value + "</crs:Tint><crs:Tint>" + value;
  EXPECT_EQ(elementText(element, "Tint")->size(), value.size());
  // More than four million opening brackets and then an element without an end. A scan that
  // searched the rest of the text again from each bracket would need some 8.8 trillion steps, so
  // this also limits the running time.
  const std::string opens(4 << 20, '<');
  EXPECT_FALSE(elementText(opens + "<crs:Tint>", "Tint"));
}

TEST(AdobeCameraRawXMPRecognition, PacketsAndExistingSidecars) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  // Recognition goes by the namespace address, whatever the prefix, while the reader above only
  // looks at values under crs.
  EXPECT_TRUE(
      looksLikeAdobeCameraRawPacket(bytes("xmlns:acr=\"http://ns.adobe.com/camera-raw-settings/1.0/\"")));
  EXPECT_TRUE(looksLikeAdobeCameraRawPacket(bytes("crs:")));
  EXPECT_FALSE(looksLikeAdobeCameraRawPacket(bytes("")));
  EXPECT_FALSE(looksLikeAdobeCameraRawPacket(bytes("plain XMP")));
  // The prefix is there, but the bytes after it are not valid UTF-8, and that alone is enough to
  // reject the data.
  EXPECT_FALSE(looksLikeAdobeCameraRawPacket(bytes("crs:\xff\xfe")));

  // An existing sidecar is kept byte for byte and our text is dropped. An empty file counts as no
  // sidecar, just like a missing one, and is replaced by ours.
  EXPECT_EQ(preserveAdobeSidecarIfPresent(bytes("theirs"), "ours"), bytes("theirs"));
  EXPECT_EQ(preserveAdobeSidecarIfPresent(bytes(""), "ours"), bytes("ours"));
  EXPECT_EQ(preserveAdobeSidecarIfPresent(std::nullopt, "ours"), bytes("ours"));
}

}  // namespace
}  // namespace kelmora
