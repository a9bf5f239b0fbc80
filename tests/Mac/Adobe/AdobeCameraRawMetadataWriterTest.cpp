// Guards the ExifTool runs that put Camera Raw settings into a DNG copy: an argument in the wrong form
// (a whole number written without its ".0", a crop written without HasCrop), a failing or hung tool
// reported as success or left running, a read-back that takes a value from the wrong line when a tag is
// missing, and the parent's Perl options changing what the tool runs.
#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;
using namespace AdobeCameraRawMetadataWriter;
using namespace std::chrono_literals;
using K = WriterError::Kind;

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

// A stand-in for ExifTool: writes succeed, reads print `readOutput`.
struct FakeTool {
  test::TempDir dir{"kelmora-exiftool"};
  fs::path script = dir / "exiftool";
  ToolSetup setup{script, 5s};
  explicit FakeTool(const std::string& body) {
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  static FakeTool reading(const std::string& json) {
    return FakeTool("case \"$1\" in -j) cat <<'EOF'\n" + json + "\nEOF\n;; esac\nexit 0");
  }
};

struct PhotoFile {
  test::TempDir dir{"kelmora-dng"};
  fs::path path = dir / "Foto 1 $(x).dng";
  PhotoFile() {
    const auto bytes = testing::dng(64, 48, 1, 48);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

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
  if (!isExifToolAvailable() || !testing::toolAvailable("exiv2")) GTEST_SKIP() << "exiftool or exiv2 missing";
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
            (WriterError{K::validationFailed, 0, "", "", "crop tags missing after write"}));

  const struct {
    const char* name;
    const char* json;
    bool valid;
  } cases[] = {
      {"exact", R"([{"HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95}])",
       true},
      // A ten-thousandth itself has no exact binary form: the cases sit just inside and just outside it.
      {"edgeJustInside",
       R"([{"HasCrop":true,"CropLeft":0.10009,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95}])", true},
      {"edgeJustOutside",
       R"([{"HasCrop":true,"CropLeft":0.10011,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95}])", false},
      {"angleJustInside",
       R"([{"HasCrop":"True","CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":-2.50009}])",
       true},
      {"angleJustOutside",
       R"([{"HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":-2.50011}])",
       false},
      {"angleFarOff",
       R"([{"HasCrop":true,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95,"CropAngle":3}])",
       false},
      {"hasCropFalse",
       R"([{"HasCrop":false,"CropLeft":0.1,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95}])", false},
      {"notJson", "Warning: odd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = FakeTool::reading(c.json);
    const auto applied = apply(cropPatch(), photo.path, tool.setup);
    EXPECT_EQ(applied.has_value(), c.valid) << (applied ? "" : applied.error().technicalSummary());
  }
  auto off = FakeTool::reading(
      R"([{"HasCrop":true,"CropLeft":0.2,"CropTop":0.05,"CropRight":0.9,"CropBottom":0.95}])");
  EXPECT_EQ(apply(cropPatch(), photo.path, off.setup).error().message,
            "crop edges mismatch after write expected=L0.1/T0.05/R0.9/B0.95 got=L0.2/T0.05/R0.9/B0.95");
}

}  // namespace
}  // namespace kelmora
