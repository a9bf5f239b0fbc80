// Guards the ExifTool runs that put Camera Raw settings into a DNG copy: an argument in the wrong form
// (a whole number written without its ".0", a crop written without HasCrop, a fraction for a tag ExifTool
// keeps as an integer, a neutral HSL channel left as an earlier edit set it), a failing or hung tool
// reported as success or left running, a read-back that takes a value from the wrong line when a tag is
// missing or misses a number ExifTool prints as text, a value the tool did not keep passing for written,
// and the parent's Perl options changing what the tool runs.
#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <ostream>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace AdobeCameraRawMetadataWriter;
using namespace std::chrono_literals;
using K = WriterError::Kind;

}  // namespace

namespace AdobeCameraRawMetadataWriter {
void PrintTo(const WriterError& error, std::ostream* out) {
  *out << error.technicalSummary();
}
}  // namespace AdobeCameraRawMetadataWriter

namespace {

TEST(AdobeCameraRawMetadataWriter, ArgumentsForEachPatch) {
  const fs::path file = "/shots/Versions/p/V/Foto_1.dng";
  const std::vector<std::string> head = {"-overwrite_original", "-q", "-q"};
  auto with = [&](std::vector<std::string> middle) {
    auto all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.push_back(file.string());
    return all;
  };
  const auto asShot =
      Patch::from(AdobeCameraRawXMP::plan(ShootingWhiteBalance::asShot(), {}, false, false, {}));
  EXPECT_EQ(writeArguments(asShot, file), with({"-XMP-crs:HasSettings=True", "-XMP-crs:AlreadyApplied=False",
                                                "-XMP-crs:WhiteBalance=As Shot"}));

  const auto manual = Patch::from(
      AdobeCameraRawXMP::plan(ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 5600, 12.5},
                              PhotoCropGeometry::edges(0, 0.05, 0.9, 1, -2.5, 0), false, false, {}));
  EXPECT_EQ(writeArguments(manual, file),
            with({"-XMP-crs:HasSettings=True", "-XMP-crs:HasCrop=True", "-XMP-crs:CropLeft=0.0",
                  "-XMP-crs:CropTop=0.05", "-XMP-crs:CropRight=0.9", "-XMP-crs:CropBottom=1.0",
                  "-XMP-crs:CropAngle=-2.5", "-XMP-crs:AlreadyApplied=False", "-XMP-crs:WhiteBalance=Custom",
                  "-XMP-crs:Temperature=5600", "-XMP-crs:ColorTemperature=5600", "-XMP-crs:Tint=13"}));

  EXPECT_EQ(writeArguments(Patch{std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt},
                           file),
            with({"-XMP-crs:HasCrop=False"}));
  EXPECT_EQ(writeArguments(Patch{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt},
                           file),
            with({}));

  // The develop values as the sidecar maps them, those ExifTool keeps as integers whole; a neutral
  // channel's properties are removed, so an earlier edit's mixer does not survive in the copy.
  ShootingDevelopSettings develop;
  develop.exposure = 0.35;
  develop.contrast = 12.5;
  develop.saturation = -1.5;
  develop.hsl.blue.hue = -20;
  develop.hsl.blue.luminance = 0.25;
  const auto developed =
      Patch::from(AdobeCameraRawXMP::plan(ShootingWhiteBalance::asShot(), {}, false, false, develop));
  std::vector<std::string> developArguments = {"-XMP-crs:HasSettings=True",
                                               "-XMP-crs:AlreadyApplied=False",
                                               "-XMP-crs:WhiteBalance=As Shot",
                                               "-XMP-crs:Exposure2012=0.35",
                                               "-XMP-crs:Contrast2012=13",
                                               "-XMP-crs:Highlights2012=0",
                                               "-XMP-crs:Shadows2012=0",
                                               "-XMP-crs:Whites2012=0",
                                               "-XMP-crs:Blacks2012=0",
                                               "-XMP-crs:Vibrance=0",
                                               "-XMP-crs:Saturation=-2",
                                               "-XMP-crs:HueAdjustmentBlue=-20",
                                               "-XMP-crs:SaturationAdjustmentBlue=0",
                                               "-XMP-crs:LuminanceAdjustmentBlue=0"};
  for (const char* colour : {"Red", "Orange", "Yellow", "Green", "Aqua", "Purple", "Magenta"})
    for (const char* property : {"HueAdjustment", "SaturationAdjustment", "LuminanceAdjustment"})
      developArguments.push_back(std::string("-XMP-crs:") + property + colour + "=");
  EXPECT_EQ(writeArguments(developed, file), with(developArguments));
  // Neutral develop settings write no develop tag at all: the file keeps what it has.
  EXPECT_EQ(writeArguments(Patch::from(AdobeCameraRawXMP::plan(ShootingWhiteBalance::asShot(), {}, false,
                                                               false, ShootingDevelopSettings{})),
                           file),
            writeArguments(asShot, file));

  const struct {
    double value;
    const char* text;
  } numbers[] = {{0.1, "0.1"},       {-2.5, "-2.5"},          {1, "1.0"}, {0, "0.0"}, {0.00001, "1e-05"},
                 {0.0001, "0.0001"}, {123456.75, "123456.75"}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.value);
    EXPECT_EQ(shortestNumber(n.value), n.text);
  }
}

TEST(AdobeCameraRawMetadataWriter, ErrorTexts) {
  WriterError failed{K::processFailed, 1, "  Error: bad tag \n", "out"};
  EXPECT_EQ(failed.errorDescription(), "ExifTool failed (exit 1): Error: bad tag");
  EXPECT_EQ(failed.technicalSummary(), "processFailed status=1 stderr=  Error: bad tag \n stdout=out");
  EXPECT_EQ((WriterError{K::processFailed, 2, " \n", ""}).errorDescription(), "ExifTool failed (exit 2).");
  EXPECT_EQ((WriterError{K::validationFailed, 0, "", "", "x"}).technicalSummary(), "validationFailed x");
  EXPECT_EQ((WriterError{K::exifToolMissing}).errorDescription(),
            "Bundled ExifTool was not found in the Kelmora app package.");
  EXPECT_EQ((WriterError{K::notAFile}).errorDescription(), "Working copy file is missing.");
}

// A stand-in for ExifTool: writes succeed, and a run that reads (a "-j" among its arguments, alone or
// after a write and "-execute") prints `json`.
struct FakeTool {
  test::TempDir dir{"kelmora-exiftool"};
  fs::path script = dir / "exiftool";
  ToolSetup setup{script, 5s};
  explicit FakeTool(const std::string& body) {
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  static FakeTool reading(const std::string& json) {
    return FakeTool("for a in \"$@\"; do if [ \"$a\" = -j ]; then cat <<'EOF'\n" + json +
                    "\nEOF\nfi; done\nexit 0");
  }
};

struct PhotoFile {
  test::TempDir dir{"kelmora-dng"};
  fs::path path = dir / "Foto 1 $(x).dng";
  explicit PhotoFile(const testing::RawFileOptions& options = {}) {
    const auto bytes = testing::dng(options);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// What ExifTool prints back after cropPatch() was written, with `crop` as its crop tags.
std::string readBackOfCropPatch(const std::string& crop) {
  return R"([{"SourceFile":"x","HasSettings":true,"AlreadyApplied":false,"WhiteBalance":"Custom",)"
         R"("ColorTemperature":5500,"Tint":-10,)" +
         crop + "}]";
}

Patch cropPatch() {
  Patch patch;
  patch.hasSettings = true;
  patch.crop = PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0);
  patch.alreadyApplied = false;
  patch.whiteBalanceAsShot = false;
  patch.temperatureKelvin = 5500;
  patch.tint = -10;
  return patch;
}

TEST(AdobeCameraRawMetadataWriter, RealExifToolWritesTheTagsIntoADngEvenWithPerlOptionsSet) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool", "exiv2"}));
  PhotoFile photo;
  // A module that does not exist: a tool that let this through would die before writing anything.
  setenv("PERL5OPT", "-Mkelmora_no_such_module", 1);
  const auto applied = apply(cropPatch(), photo.path);
  unsetenv("PERL5OPT");
  ASSERT_TRUE(applied) << applied.error().technicalSummary();

  const auto shown = testing::runTool({"exiv2", "-pa", photo.path.string()});
  for (const char* line :
       {"Xmp.crs.HasSettings", "Xmp.crs.WhiteBalance", "Xmp.crs.Temperature", "Xmp.crs.Tint",
        "Xmp.crs.HasCrop", "Xmp.crs.CropLeft", "Xmp.crs.CropAngle", "Xmp.crs.AlreadyApplied"})
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;
  EXPECT_NE(shown.output.find("Custom"), std::string::npos);

  const auto read = readCrop(photo.path);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (CropReadBack{true, 0.1, 0.05, 0.9, 0.95, -2.5}));
}

// A packet as another program leaves it in a file: the Camera Raw properties in element form beside an
// earlier crop, and metadata of another schema that must stay.
constexpr const char* kEarlierPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" xmp:Rating=\"3\">"
    "<crs:HasCrop>False</crs:HasCrop><crs:CropTop>0.5</crs:CropTop><crs:CropAngle>+3.00</crs:CropAngle>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

// The crop that failed every hand-off of one DNG: a 16:9 frame of a 6016 x 4016 sensor, shrunk to fit a
// +14.5 degree straighten. Its edges need 17 decimals, which ExifTool prints as text in its JSON.
PhotoCropGeometry sixteenByNineStraightened() {
  const double angle = 14.5 * M_PI / 180, height = 6016.0 * 9 / 16 / 4016;
  const double shrink = 1 / (std::cos(angle) + std::sin(angle) * 6016 / 4016);
  const double w = shrink, h = height * shrink;
  return PhotoCropGeometry::edges((1 - w) / 2, (1 - h) / 2, (1 + w) / 2, (1 + h) / 2, 14.5, 0);
}

TEST(AdobeCameraRawMetadataWriter, ACropWithSeventeenDecimalEdgesReadsBackInEveryDngLayout) {
  ASSERT_TRUE(testing::toolsInstalled({"exiftool"}));
  const auto crop = sixteenByNineStraightened();
  ASSERT_GT(shortestNumber(crop.top).size(), 18u) << shortestNumber(crop.top);
  Patch patch;
  patch.hasSettings = true;
  patch.crop = crop;
  patch.alreadyApplied = false;
  patch.whiteBalanceAsShot = false;
  patch.temperatureKelvin = 3000;
  patch.tint = 0;
  const struct {
    const char* name;
    testing::RawLayout layout;
    const char* packet;
  } layouts[] = {
      {"plain", testing::RawLayout::plain, ""},
      {"previewFirst", testing::RawLayout::previewFirst, ""},
      {"rawInSubIFD", testing::RawLayout::rawInSubIFD, ""},
      {"plainWithPacket", testing::RawLayout::plain, kEarlierPacket},
      {"rawInSubIFDWithPacket", testing::RawLayout::rawInSubIFD, kEarlierPacket},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    testing::RawFileOptions options;
    options.layout = layout.layout;
    options.xmpPacket = layout.packet;
    PhotoFile photo(options);
    const auto applied = apply(patch, photo.path);
    ASSERT_TRUE(applied) << applied.error().technicalSummary();
    EXPECT_TRUE(applied->notWritten.empty());
    EXPECT_EQ(readCrop(photo.path).value(),
              (CropReadBack{true, crop.left, crop.top, crop.right, crop.bottom, 14.5}));
    // The file's own metadata of other schemas stays.
    if (*layout.packet) {
      EXPECT_EQ(testing::runTool({"exiftool", "-s3", "-XMP-xmp:Rating", photo.path.string()}).output, "3\n");
    }
  }
}

TEST(AdobeCameraRawMetadataWriter, MissingFileOrToolIsReportedBeforeAnythingRuns) {
  PhotoFile photo;
  const ToolSetup none{photo.dir / "no-exiftool", 5s};
  EXPECT_EQ(apply(cropPatch(), photo.dir / "gone.dng", none).error().kind, K::notAFile);
  EXPECT_EQ(apply(cropPatch(), photo.path, none).error().kind, K::exifToolMissing);
  EXPECT_FALSE(isExifToolAvailable(none));
  // Only an absolute path to an executable counts.
  std::ofstream(photo.dir / "plain") << "#!/bin/sh\n";
  EXPECT_FALSE(isExifToolAvailable({photo.dir / "plain", 5s}));
  EXPECT_FALSE(isExifToolAvailable({"exiftool", 5s}));
}

TEST(AdobeCameraRawMetadataWriter, AFailingToolIsReportedWithWhatItSaid) {
  PhotoFile photo;
  FakeTool tool("echo 'Error: Not a valid DNG' >&2; echo partial; exit 1");
  const auto applied = apply(cropPatch(), photo.path, tool.setup);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), (WriterError{K::processFailed, 1, "Error: Not a valid DNG\n", "partial\n"}));
  EXPECT_EQ(applied.error().errorDescription(), "ExifTool failed (exit 1): Error: Not a valid DNG");
}

TEST(AdobeCameraRawMetadataWriter, AHungToolIsKilledAtTheTimeLimit) {
  PhotoFile photo;
  FakeTool tool("exec sleep 30");
  tool.setup.timeLimit = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const auto applied = apply(cropPatch(), photo.path, tool.setup);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind, K::processFailed);
  EXPECT_EQ(applied.error().status, -1);
  EXPECT_NE(applied.error().standardError.find("killed after 300 ms"), std::string::npos);
}

TEST(AdobeCameraRawMetadataWriter, ReadBackIsByTagNameAndValidationKeepsItsTolerance) {
  PhotoFile photo;
  // No HasCrop: every other value stays where it belongs, and the write counts as unchecked.
  auto missing = FakeTool::reading(R"([{"SourceFile":"x","CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,)"
                                   R"("CropBottom":0.95,"CropAngle":-2.5}])");
  EXPECT_EQ(readCrop(photo.path, missing.setup).value(),
            (CropReadBack{std::nullopt, 0.1, 0.05, 0.9, 0.95, -2.5}));
  const auto unchecked = apply(cropPatch(), photo.path, missing.setup);
  ASSERT_FALSE(unchecked);
  EXPECT_EQ(unchecked.error(),
            (WriterError{K::validationFailed, 0, "", "", "crop tags missing after write: HasCrop"}));

  const struct {
    const char* name;
    std::string crop;
    bool valid;
  } cases[] = {
      {"exact", R"("HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)", true},
      // ExifTool prints a number of more than 16 decimals as text, and an earlier edit's with its sign.
      {"edgesAsText",
       R"("HasCrop":"True","CropLeft":"0.10000000000000001","CropTop":"+0.05","CropRight":0.9,"CropBottom":0.95)",
       true},
      // A ten-thousandth itself has no exact binary form: the cases sit just inside and just outside it.
      {"edgeJustInside",
       R"("HasCrop":true,"CropLeft":0.10009,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)", true},
      {"edgeJustOutside",
       R"("HasCrop":true,"CropLeft":0.10011,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)", false},
      {"angleJustInside",
       R"("HasCrop":"True","CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":-2.50009)",
       true},
      {"angleJustOutside",
       R"("HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":-2.50011)",
       false},
      {"angleFarOff",
       R"("HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":3)",
       false},
      {"hasCropFalse", R"("HasCrop":false,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)",
       false},
      {"edgeNotANumber",
       R"("HasCrop":true,"CropLeft":"left","CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = FakeTool::reading(readBackOfCropPatch(c.crop));
    const auto applied = apply(cropPatch(), photo.path, tool.setup);
    EXPECT_EQ(applied.has_value(), c.valid) << (applied ? "" : applied.error().technicalSummary());
  }
  auto notJson = FakeTool::reading("Warning: odd");
  EXPECT_FALSE(apply(cropPatch(), photo.path, notJson.setup));
  // What is missing is named.
  auto lost = FakeTool::reading(readBackOfCropPatch(R"("HasCrop":false,"CropLeft":0.1,"CropRight":0.9)"));
  EXPECT_EQ(apply(cropPatch(), photo.path, lost.setup).error().message,
            "crop tags missing after write: HasCrop (False), CropTop, CropBottom");
  auto off = FakeTool::reading(readBackOfCropPatch(
      R"("HasCrop":true,"CropLeft":0.2,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95)"));
  EXPECT_EQ(apply(cropPatch(), photo.path, off.setup).error().message,
            "crop edges mismatch after write expected=L0.1/T0.05/R0.9/B0.95 got=L0.2/T0.05/R0.9/B0.95");
}

TEST(AdobeCameraRawMetadataWriter, ValuesTheToolDidNotKeepAreNamedAndMissingFlagsFailTheWrite) {
  PhotoFile photo;
  Patch patch = cropPatch();
  patch.crop.reset();
  patch.develop = ShootingDevelopSettings{};
  patch.develop->exposure = 0.3;
  patch.develop->contrast = 12;
  patch.develop->hsl.blue.hue = -20;
  // No tint and no contrast came back, and the red channel an earlier edit set is still there.
  auto tool = FakeTool::reading(
      R"([{"HasSettings":true,"AlreadyApplied":false,"WhiteBalance":"Custom","ColorTemperature":5500,)"
      R"("Exposure2012":0.3,"Highlights2012":0,"Shadows2012":0,"Whites2012":0,"Blacks2012":0,"Vibrance":0,)"
      R"("Saturation":0,"HueAdjustmentBlue":-20,"SaturationAdjustmentBlue":0,"LuminanceAdjustmentBlue":0,)"
      R"("HueAdjustmentRed":20}])");
  const auto applied = apply(patch, photo.path, tool.setup);
  ASSERT_TRUE(applied) << applied.error().technicalSummary();
  EXPECT_EQ(applied->notWritten, (std::vector<std::string>{"Tint", "Contrast2012", "HueAdjustmentRed"}));

  auto noFlags = FakeTool::reading(R"([{"WhiteBalance":"Custom","ColorTemperature":5500,"Tint":-10}])");
  patch.develop.reset();
  EXPECT_EQ(apply(patch, photo.path, noFlags.setup).error(),
            (WriterError{K::validationFailed, 0, "", "",
                         "settings tags missing after write: HasSettings, AlreadyApplied"}));
}

}  // namespace
}  // namespace kelmora
