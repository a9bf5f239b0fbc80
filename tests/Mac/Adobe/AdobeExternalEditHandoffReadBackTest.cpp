// Guards what a hand-off puts into the copy against what it reports: every Camera Raw value of the
// photo's record (white balance, crop, straighten, develop settings, HSL mixer) is read back from the
// copy with the packaged exiftool -X, for DNGs of several layouts (the settings written inside) and for
// a Nikon NEF (the settings in the sidecar beside it), and the report's rows must name exactly what the
// copy holds. The faults: develop values reported as transferred but never written into a DNG, a crop
// whose edges need 17 decimals failing the DNG's read-back, values an earlier edit left in a DNG
// surviving beside the program's, and a sidecar that drops a value.
#include "Mac/Adobe/AdobeExternalEditHandoff.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <variant>

#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using Status = AdobeCameraRawXMP::SupportStatus;
using Value = std::variant<std::string, double>;

// The crop of the DNG whose hand-off failed every time: a 16:9 frame of a 6016 x 4016 sensor shrunk to
// fit a +14.5 degree straighten; its edges need 17 decimals.
PhotoCropGeometry sixteenByNine(std::int64_t quarterTurns) {
  const double angle = 14.5 * M_PI / 180, height = 6016.0 * 9 / 16 / 4016;
  const double shrink = 1 / (std::cos(angle) + std::sin(angle) * 6016 / 4016);
  const double w = shrink, h = height * shrink;
  return PhotoCropGeometry::edges((1 - w) / 2, (1 - h) / 2, (1 + w) / 2, (1 + h) / 2, 14.5, quarterTurns);
}

ShootingDevelopSettings everyDevelopValue() {
  ShootingDevelopSettings s;
  s.exposure = 0.35;
  s.contrast = 28;
  s.highlights = -12.25;
  s.shadows = 15;
  s.whites = 18;
  s.blacks = -10;
  s.vibrance = 6;
  s.saturation = 1.5;
  return s;
}

ShootingDevelopSettings hslMixer(ShootingDevelopSettings s = {}) {
  s.hsl.red = {10, -20, 5};
  s.hsl.aqua = {0, 33.3, 0};
  s.hsl.magenta = {0, 0, -100};
  return s;
}

using Properties = std::vector<std::pair<std::string, Value>>;

Properties cropProperties(const PhotoCropGeometry& crop) {
  return {{"HasCrop", "True"},        {"CropLeft", crop.left},     {"CropTop", crop.top},
          {"CropRight", crop.right},  {"CropBottom", crop.bottom}, {"CropAngle", crop.angleDegrees},
          {"AlreadyApplied", "False"}};
}
const Properties kEveryDevelopValue = {
    {"Exposure2012", 0.35}, {"Contrast2012", 28.0}, {"Highlights2012", -12.25}, {"Shadows2012", 15.0},
    {"Whites2012", 18.0},   {"Blacks2012", -10.0},  {"Vibrance", 6.0},          {"Saturation", 1.5}};
const Properties kNeutralBasics = {{"Exposure2012", 0.0}, {"Contrast2012", 0.0}, {"Highlights2012", 0.0},
                                   {"Shadows2012", 0.0},  {"Whites2012", 0.0},   {"Blacks2012", 0.0},
                                   {"Vibrance", 0.0},     {"Saturation", 0.0}};
const Properties kMixer = {{"HueAdjustmentRed", 10.0},
                           {"SaturationAdjustmentRed", -20.0},
                           {"LuminanceAdjustmentRed", 5.0},
                           {"HueAdjustmentAqua", 0.0},
                           {"SaturationAdjustmentAqua", 33.3},
                           {"LuminanceAdjustmentAqua", 0.0},
                           {"HueAdjustmentMagenta", 0.0},
                           {"SaturationAdjustmentMagenta", 0.0},
                           {"LuminanceAdjustmentMagenta", -100.0}};

Properties joined(std::initializer_list<Properties> parts) {
  Properties out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// One photo's edits, the Camera Raw properties the record maps to (as a sidecar carries them), and the
// report's rows.
struct EditCase {
  const char* name;
  ShootingWhiteBalance balance;
  std::optional<PhotoCropGeometry> crop;
  std::optional<ShootingDevelopSettings> develop;
  Properties crs;
  std::vector<std::pair<std::string, Status>> rows;
};

const Properties kAsShot = {{"HasSettings", "True"}, {"WhiteBalance", "As Shot"}};
const Properties kThreeThousand = {
    {"HasSettings", "True"}, {"WhiteBalance", "Custom"}, {"Temperature", 3000.0}, {"Tint", 0.0}};
const std::pair<std::string, Status> kAsShotRow{"Weissabgleich", Status::implementedUnverified};
const std::pair<std::string, Status> kManualRow{"Weissabgleich Kelvin/Tint", Status::implementedUnverified};
const std::pair<std::string, Status> kNoCropRow{"Zuschnitt", Status::notApplicable};
const std::pair<std::string, Status> kCropRow{"Zuschnitt", Status::implementedUnverified};
const std::pair<std::string, Status> kNoDevelopRow{"Belichtung / Tonwerte / Farbe / HSL",
                                                   Status::notApplicable};
const std::pair<std::string, Status> kDevelopRow{"Belichtung / Tonwerte / Farbe / HSL",
                                                 Status::implementedUnverified};

const std::vector<EditCase>& editCases() {
  static const std::vector<EditCase> cases = {
      {"none", ShootingWhiteBalance::asShot(), {}, {}, kAsShot, {kAsShotRow, kNoCropRow, kNoDevelopRow}},
      {"whiteBalanceOnly",
       ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 4499.5, 12.5},
       {},
       {},
       {{"HasSettings", "True"}, {"WhiteBalance", "Custom"}, {"Temperature", 4500.0}, {"Tint", 12.5}},
       {kManualRow, kNoCropRow, kNoDevelopRow}},
      {"crop",
       ShootingWhiteBalance::asShot(),
       PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, 0, 0),
       {},
       joined({kAsShot, cropProperties(PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, 0, 0))}),
       {kAsShotRow, kCropRow, kNoDevelopRow}},
      {"cropStraightenQuarterTurn",
       ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3000, 0},
       sixteenByNine(1),
       {},
       joined({kThreeThousand, cropProperties(sixteenByNine(1))}),
       {kManualRow,
        {"Rotation (90°-Schritte)", Status::notTransferred},
        {"Zuschnitt / Begradigen", Status::implementedUnverified},
        kNoDevelopRow}},
      {"everyDevelopValue",
       ShootingWhiteBalance::asShot(),
       {},
       everyDevelopValue(),
       joined({kAsShot, kEveryDevelopValue}),
       {kAsShotRow, kNoCropRow, kDevelopRow}},
      {"hslMixer",
       ShootingWhiteBalance::asShot(),
       {},
       hslMixer(),
       joined({kAsShot, kNeutralBasics, kMixer}),
       {kAsShotRow, kNoCropRow, kDevelopRow}},
      {"allAtOnce",
       ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3000, 0},
       sixteenByNine(0),
       hslMixer(everyDevelopValue()),
       joined({kThreeThousand, kEveryDevelopValue, kMixer, cropProperties(sixteenByNine(0))}),
       {kManualRow, kCropRow, {"Begradigen", Status::implementedUnverified}, kDevelopRow}},
  };
  return cases;
}

enum class Carrier { dng, dngRawInSubIFD, dngWithEarlierEdit, nef };

// A camera's JPEG preview, made once per process.
const std::vector<std::uint8_t>& previewJpeg() {
  static const std::vector<std::uint8_t> bytes = [] {
    test::TempDir dir("kelmora-readback-preview");
    const auto file = dir / "preview.jpg";
    EXPECT_EQ(testing::runTool({"convert", "-size", "96x64", "gradient:red-blue", file.string()}).exitCode,
              0);
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// An earlier edit of the DNG by another program: a crop switched off, develop values and an HSL channel
// the program never sets, in the attribute form Adobe writes them, beside metadata of another schema.
constexpr const char* kEarlierEdit =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" xmp:Rating=\"3\" crs:HasSettings=\"True\" "
    "crs:HasCrop=\"False\" crs:Exposure2012=\"+1.00\" crs:Contrast2012=\"+12\" "
    "crs:HueAdjustmentOrange=\"+15\"/>"
    "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

struct HandoffCase {
  std::size_t edit;
  Carrier carrier;
};

const char* carrierName(Carrier carrier) {
  switch (carrier) {
    case Carrier::dng:
      return "dng";
    case Carrier::dngRawInSubIFD:
      return "dngRawInSubIFD";
    case Carrier::dngWithEarlierEdit:
      return "dngWithEarlierEdit";
    case Carrier::nef:
      return "nef";
  }
  return "";
}

void PrintTo(const HandoffCase& c, std::ostream* out) {
  *out << editCases()[c.edit].name << " in " << carrierName(c.carrier);
}

std::vector<HandoffCase> allCases() {
  std::vector<HandoffCase> out;
  for (std::size_t edit = 0; edit < editCases().size(); ++edit)
    for (auto carrier : {Carrier::dng, Carrier::dngRawInSubIFD, Carrier::dngWithEarlierEdit, Carrier::nef})
      out.push_back({edit, carrier});
  return out;
}

// What a DNG copy holds for the record: the same properties, AlreadyApplied always (the in-file patch
// sets it whether or not there is a crop), each value ExifTool keeps as an integer (the tint and every
// develop property but the exposure) as the nearest whole number, and, after an earlier edit, that
// edit's values of the kinds the record does not set.
Properties inDng(const EditCase& edit, Carrier carrier) {
  Properties out;
  for (auto [key, value] : edit.crs) {
    const bool integer =
        key == "Tint" ||
        (key != "Exposure2012" && (key.ends_with("2012") || key == "Vibrance" || key == "Saturation" ||
                                   key.find("Adjustment") != std::string::npos));
    if (integer) value = static_cast<double>(std::llround(std::get<double>(value)));
    out.emplace_back(key, value);
  }
  if (!edit.crop) out.emplace_back("AlreadyApplied", "False");
  if (carrier == Carrier::dngWithEarlierEdit) {
    if (!edit.crop) out.emplace_back("HasCrop", "False");
    if (!edit.develop)
      for (const auto& kept :
           Properties{{"Exposure2012", 1.0}, {"Contrast2012", 12.0}, {"HueAdjustmentOrange", 15.0}})
        out.push_back(kept);
  }
  return out;
}

std::optional<double> number(const std::string& text) {
  std::string_view view = text;
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc{} || end != view.data() + view.size()) return std::nullopt;
  return value;
}

// Every Camera Raw property of a file as `exiftool -X` prints it, under its crs name.
std::map<std::string, std::string> crsOf(const fs::path& file) {
  const auto printed = testing::runTool({"/usr/bin/exiftool", "-X", "-XMP-crs:all", file.string()});
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  std::map<std::string, std::string> out;
  static const std::regex property("<XMP-crs:(\\w+)>([^<]*)</XMP-crs:\\1>");
  for (std::sregex_iterator it(printed.output.begin(), printed.output.end(), property), end; it != end;
       ++it) {
    // ExifTool calls the crs:Temperature property ColorTemperature.
    const std::string name = (*it)[1] == "ColorTemperature" ? "Temperature" : (*it)[1].str();
    out[name] = (*it)[2];
  }
  return out;
}

void expectHolds(const std::map<std::string, std::string>& read, const Properties& expected) {
  std::map<std::string, Value> wanted(expected.begin(), expected.end());
  for (const auto& [key, value] : wanted) {
    SCOPED_TRACE(key);
    const auto found = read.find(key);
    ASSERT_NE(found, read.end()) << "missing from the copy";
    if (const auto* text = std::get_if<std::string>(&value)) {
      EXPECT_EQ(found->second, *text);
    } else {
      const auto got = number(found->second);
      ASSERT_TRUE(got) << found->second;
      // The sidecar's six decimals.
      EXPECT_NEAR(*got, std::get<double>(value), 5e-7);
    }
  }
  for (const auto& [key, text] : read)
    EXPECT_TRUE(wanted.contains(key))
        << "the copy holds crs:" << key << "=" << text << " the record does not";
}

class HandoffReadBack : public ::testing::TestWithParam<HandoffCase> {};

TEST_P(HandoffReadBack, TheCopyHoldsWhatTheReportSaysWasTransferred) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool"}));
  const auto& edit = editCases()[GetParam().edit];
  const Carrier carrier = GetParam().carrier;
  test::TempDir dir("kelmora-readback");
  const fs::path container = dir / "Shoot";
  fs::create_directories(container / "Originals");

  testing::RawFileOptions options;
  options.layout =
      carrier == Carrier::dngRawInSubIFD ? testing::RawLayout::rawInSubIFD : testing::RawLayout::plain;
  if (carrier == Carrier::dngWithEarlierEdit) options.xmpPacket = kEarlierEdit;
  const bool isNEF = carrier == Carrier::nef;
  if (isNEF) options.previewJpeg = previewJpeg();
  const std::string name = isNEF ? "DSC_0001.NEF" : "DSC_0001.DNG";
  const auto bytes = isNEF ? testing::nef(options) : testing::dng(options);
  std::ofstream(container / "Originals" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  LiveShootingSession session;
  session.sessionID = UUID::random();
  LiveShootingPhoto photo;
  photo.photoID = "p1";
  photo.sessionID = session.sessionID;
  photo.filename = photo.committedName = name;
  photo.storageState = LiveShootingStorageState::stored;
  session.photos.push_back(photo);
  session.whiteBalance = edit.balance;
  if (edit.crop) session.crops = std::map<std::string, PhotoCropGeometry>{{"p1", *edit.crop}};
  if (edit.develop)
    session.developSettings = std::map<std::string, ShootingDevelopSettings>{{"p1", *edit.develop}};

  const auto result = AdobeExternalEditHandoff::createLightroomVersion(container, session, photo, false,
                                                                       false, std::nullopt, std::nullopt);
  ASSERT_TRUE(result) << result.error().technicalSummary();
  std::vector<std::pair<std::string, Status>> rows;
  for (const auto& item : result->compatibility.items) rows.emplace_back(item.name, item.status);
  EXPECT_EQ(rows, edit.rows);

  const fs::path copy = container / result->version.relativeFilePath;
  if (isNEF) {
    ASSERT_TRUE(result->version.sidecarRelativePath);
    expectHolds(crsOf(container / *result->version.sidecarRelativePath), edit.crs);
    EXPECT_TRUE(crsOf(copy).empty()) << "the NEF itself is left as it was";
    // LibRaw read the NEF: its preview became the version's.
    EXPECT_TRUE(fs::exists(container / *result->version.previewRelativePath));
  } else {
    EXPECT_FALSE(result->version.sidecarRelativePath);
    expectHolds(crsOf(copy), inDng(edit, carrier));
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, HandoffReadBack, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<HandoffCase>& info) {
                           return std::string(editCases()[info.param.edit].name) + "_" +
                                  carrierName(info.param.carrier);
                         });

}  // namespace
}  // namespace kelmora
