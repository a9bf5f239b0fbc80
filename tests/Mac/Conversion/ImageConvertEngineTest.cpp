// Guards against converted files that come out sideways, keep a location the user asked to remove, miss
// the size limit, carry a colour profile their pixels are not in, or replace files in the destination.
#include "Mac/Conversion/ImageConvertEngine.hpp"

#include <lcms2.h>

#include <gtest/gtest.h>

#include "Mac/Conversion/ImageConvertWebPBridge.hpp"
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/ImageIO/ImageTransform.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"
#include "tests/Mac/Conversion/ConversionFixtures.hpp"
#include "tests/Mac/Conversion/ConversionTestTools.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

namespace Engine = ImageConvertEngine;
namespace Probe = ImageConvertBenchmarkProbe;
using P = ImageConvertExportPhase;

// Records the phases in the order they are reported and ignores the two optional numbers. The
// callback captures `this`, so the object has to outlive the conversion it is passed to and must
// not be moved meanwhile.
struct Phases {
  std::vector<P> seen;
  ImageConvertPhaseCallback callback() {
    return [this](P p, std::optional<std::int64_t>, std::optional<std::int64_t>) { seen.push_back(p); };
  }
};

class ImageConvertEngineTest : public ::testing::Test {
 protected:
  // The WebP bridge and the probe hook are global, not part of the fixture. Clearing them lets
  // WebPNeedsTheBridgeAndFitsLibwebpLimits start without a bridge whatever ran before it, and
  // drops hooks that hold references to locals of a finished test.
  void TearDown() override {
    ImageConvertWebPBridge::clear();
    Probe::clearOnEvent();
  }

  // Output goes straight into the test's own folder unless the test sets another destination. The
  // image may be null for convertFile, which reads the picture from a path instead.
  Engine::Job job(ImageBitmapRef image, ImageConvertSettings settings, std::string name = "photo.png") {
    Engine::Job j;
    j.sourceFilename = std::move(name);
    j.image = std::move(image);
    j.destinationDirectory = dir.path();
    j.settings = settings;
    return j;
  }

  // Starts from the high quality preset and changes just the format. The 0.92 expected for lossy
  // formats below comes from this preset.
  static ImageConvertSettings settings(ImageConvertOutputFormat format) {
    auto s = ImageConvertSettings::highQuality();
    s.format = format;
    return s;
  }

  test::TempDir dir;
  // A cancellation poll that lets the conversion run to its end.
  std::function<bool()> never = [] { return false; };
};

TEST_F(ImageConvertEngineTest, CancelledBeforeStartWritesNothing) {
  // The poll says stop the first time it is asked. The whole Result is compared, so the sizes and
  // the byte count must be zero as well as the error being set.
  auto r = Engine::convert(job(testing::patternBitmap(8, 8), settings(ImageConvertOutputFormat::jpeg)),
                           [] { return true; }, {});
  EXPECT_EQ(r, (Engine::Result{std::nullopt, 0, 0, 0, ImageConvertError::cancelled, std::nullopt}));
  EXPECT_TRUE(testing::folderNames(dir.path()).empty());
}

TEST_F(ImageConvertEngineTest, WritesEachFormatReadableByOutsideTools) {
  // The WebP case needs this; without the bridge the engine answers webpUnavailable.
  ImageConvertWebPEncoder::installBridge();
  struct Case {
    ImageConvertOutputFormat format;
    const char* identified;
    std::optional<double> quality;
  };
  // PNG and TIFF are expected to report no quality at all, while the lossy formats report the one
  // they were encoded with.
  const Case cases[] = {{ImageConvertOutputFormat::jpeg, "JPEG", 0.92},
                        {ImageConvertOutputFormat::png, "PNG", std::nullopt},
                        {ImageConvertOutputFormat::tiff, "TIFF", std::nullopt},
                        {ImageConvertOutputFormat::webp, "WEBP", 0.92},
                        {ImageConvertOutputFormat::heic, "HEIC", 0.92}};
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.format));
    auto s = settings(c.format);
    // The bounds are a box that keeps the proportions: 400 x 300 into 160 x 160 is reduced by 160
    // / 400 = 0.4, which gives 160 x 120.
    s.maxWidth = 160;
    s.maxHeight = 160;
    Phases phases;
    auto r =
        Engine::convert(job(testing::patternBitmap(400, 300), s, "IMG_0001.HEIC"), never, phases.callback());
    ASSERT_EQ(r.error, std::nullopt);
    ASSERT_TRUE(r.outputURL);
    // The source name ends in .HEIC for every case: the stem is kept and the ending is replaced by
    // that of the output format, so the five files have different names in one folder.
    EXPECT_EQ(r.outputURL->filename().string(), "IMG_0001." + std::string(pathExtension(c.format)));
    EXPECT_EQ(r.usedQuality, c.quality);
    // The reported count must be the size of the finished file on disk, which includes metadata
    // and profile, not just the compressed pixels.
    EXPECT_EQ(r.byteCount, static_cast<std::int64_t>(std::filesystem::file_size(*r.outputURL)));
    EXPECT_EQ((std::pair{r.pixelWidth, r.pixelHeight}), (std::pair<std::int64_t, std::int64_t>{160, 120}));
    EXPECT_EQ(testing::identifyFormat(*r.outputURL), c.identified);
    // The HEIC size is read with heif-info, the others with vips, so in both cases a tool outside
    // the engine confirms the dimensions.
    if (c.format == ImageConvertOutputFormat::heic) {
      auto info = testing::runConversionTool({"heif-info", r.outputURL->string()});
      EXPECT_EQ(info.exitCode, 0) << info.out;
      EXPECT_NE(info.out.find("160x120"), std::string::npos) << info.out;
    } else {
      EXPECT_EQ(testing::vipsSize(*r.outputURL), (testing::PixelSize{160, 120}));
    }
    EXPECT_EQ(phases.seen, (std::vector<P>{P::scaling, P::compressing, P::saving}));
  }
  // Five files of five formats, and no temporary file left behind.
  EXPECT_EQ(testing::folderNames(dir.path()).size(), 5u);
}

TEST_F(ImageConvertEngineTest, PortraitSourceComesOutUprightWithoutLocation) {
  const auto source = dir / "portrait.jpg";
  testing::writeTaggedJPEG(source, 64, 48, 6);  // stored landscape, shown portrait
  auto loaded = Engine::loadRasterImage(source);
  ASSERT_TRUE(loaded);
  auto j = job(loaded->first, settings(ImageConvertOutputFormat::jpeg), "portrait.jpg");
  j.sourceProperties = loaded->second;
  j.kelmoraAttributes = {{"Team", "Blue"}};
  // The output gets its own folder because the source is also called portrait.jpg. In the same
  // folder the first result would already meet a taken name, and the -2 expected below would no
  // longer show what the second run does.
  std::filesystem::create_directory(dir / "out");
  j.destinationDirectory = dir / "out";
  auto r = Engine::convert(j, never, {});
  ASSERT_TRUE(r.outputURL) << (r.error ? rawValue(*r.error) : "");
  // Stored as 64 x 48 with orientation 6, a quarter turn, the picture has to be written as 48 x
  // 64.
  EXPECT_EQ(testing::vipsSize(*r.outputURL), (testing::PixelSize{48, 64}));
  auto tags = testing::exifTags(*r.outputURL);
  // The pixels are already turned, so the tag must say 1. Carrying the 6 over would make viewers
  // turn the picture a second time.
  EXPECT_EQ(tags["EXIF:Orientation"], "1");
  EXPECT_EQ(tags["EXIF:Make"], "TestCam");
  // The attribute is added to what the source already had: as a further keyword in the form
  // Team:Blue, and after a separator in the instructions. The source's own entries must survive in
  // front of it.
  EXPECT_EQ(tags["IPTC:Keywords"], "A, B, Team:Blue");
  EXPECT_EQ(tags["IPTC:SpecialInstructions"], "Handle with care | KelmoraAttributes: Team=Blue");
  // Values are searched as well as names, because a place can also be written as plain text in a
  // tag outside the GPS group.
  for (const auto& [key, value] : tags) {
    EXPECT_EQ(key.find("GPS"), std::string::npos) << key;
    EXPECT_EQ(value.find("Zurich"), std::string::npos) << key;
  }

  // The same job runs again into the same folder. The first file must stay, so the new one gets a
  // number, and this time the coordinates are kept.
  j.settings.includeLocation = true;
  auto kept = Engine::convert(j, never, {});
  ASSERT_TRUE(kept.outputURL);
  EXPECT_EQ(kept.outputURL->filename(), "portrait-2.jpg");
  EXPECT_TRUE(testing::exifTags(*kept.outputURL).contains("EXIF:GPSLatitude"));

  // With both switches off the camera and keyword tags go, but the orientation is still written as
  // 1.
  j.settings.includeMetadata = false;
  j.settings.includeKelmoraAttributes = false;
  auto bare = Engine::convert(j, never, {});
  ASSERT_TRUE(bare.outputURL);
  tags = testing::exifTags(*bare.outputURL);
  EXPECT_FALSE(tags.contains("EXIF:Make"));
  EXPECT_FALSE(tags.contains("IPTC:Keywords"));
  EXPECT_EQ(tags["EXIF:Orientation"], "1");
}

TEST_F(ImageConvertEngineTest, SizeLimitIsMetOrReportedWithinEightEncodings) {
  const auto image = testing::patternBitmap(320, 240);
  struct Case {
    double kilobytes;
    bool reachable;
  };
  // The pattern is noisy: at 0.92 it takes some tens of kilobytes, at 0.15 a few.
  const Case cases[] = {{1000, true}, {30, true}, {12, true}, {6, true}, {0.5, false}};
  // Going from a generous limit to an impossible one covers a first encoding that fits, searches
  // of growing depth, and a search that has to give up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kilobytes);
    auto s = settings(ImageConvertOutputFormat::jpeg);
    s.sizeLimitEnabled = true;
    s.sizeLimitValue = c.kilobytes;
    int encodings = 0;
    // Adds one for each event named encode_attempt. The hook refers to this round's counter; the
    // next round replaces it before converting, and TearDown removes the last one.
    Probe::setOnEvent([&](const Probe::Event& e) { encodings += e.phase == "encode_attempt"; });
    auto r = Engine::convert(job(image, s, "limit.jpg"), never, {});
    EXPECT_LE(encodings, 8);
    if (c.reachable) {
      ASSERT_TRUE(r.outputURL) << (r.error ? rawValue(*r.error) : "");
      // A kilobyte is 1024 bytes here, so a limit of 30 allows 30720 bytes and 0.5 allows 512.
      EXPECT_LE(r.byteCount, static_cast<std::int64_t>(c.kilobytes * 1024));
      ASSERT_TRUE(r.usedQuality);
      // 0.15 is the lowest quality the search may settle on; below that the limit counts as
      // unreachable.
      EXPECT_GE(*r.usedQuality, 0.15);
    } else {
      // An unreachable limit is reported as its own error and gives no output, rather than
      // delivering a file that is too large.
      EXPECT_EQ(r.error, ImageConvertError::sizeLimitUnreachable);
      EXPECT_FALSE(r.outputURL);
    }
  }
}

TEST_F(ImageConvertEngineTest, ProbeEventsOfAFittingJpegArriveInOrder) {
  std::vector<std::string> phases;
  Probe::setOnEvent([&](const Probe::Event& e) { phases.push_back(e.phase); });
  auto s = settings(ImageConvertOutputFormat::jpeg);
  s.sizeLimitEnabled = true;
  // The limit is 5000 x 1024 = 5,120,000 bytes, while 32 x 32 pixels of four bytes take 4096
  // uncompressed. The first encoding therefore fits, and the list below holds exactly one attempt
  // and its size.
  s.sizeLimitValue = 5000;
  ASSERT_TRUE(Engine::convert(job(testing::patternBitmap(32, 32), s), never, {}).outputURL);
  // The order matters as well as the names: the search summary comes before the event that closes
  // the limited encoding, and the file is written under a temporary name before it is moved into
  // place.
  EXPECT_EQ(phases, (std::vector<std::string>{"prepare_pixels", "scale", "encode_attempt",
                                              "encode_attempt_size", "size_limit_search_summary",
                                              "encode_with_size_limit", "write_temp", "move_final"}));
}

TEST_F(ImageConvertEngineTest, TransparencyIsFlattenedOnlyForJpeg) {
  // The third argument asks for an alpha channel. The check relies on the top left corner being
  // transparent, since it has to take on the background colour.
  const auto image = testing::patternBitmap(16, 16, true);
  for (bool white : {true, false}) {
    auto s = settings(ImageConvertOutputFormat::jpeg);
    s.jpegBackgroundWhite = white;
    auto r = Engine::convert(job(image, s, white ? "white.png" : "black.png"), never, {});
    ASSERT_TRUE(r.outputURL);
    auto decoded = ImageReader::decode(*r.outputURL);
    ASSERT_TRUE(decoded);
    // One byte is enough, because white and black have equal values in all colour channels. The
    // margins of 240 and 15 leave room for JPEG loss.
    const std::uint8_t corner = decoded->bitmap->pixels()[0];
    if (white) {
      EXPECT_GT(corner, 240);
    } else {
      EXPECT_LT(corner, 15);
    }
  }
  auto png = Engine::convert(job(image, settings(ImageConvertOutputFormat::png), "alpha.png"), never, {});
  ASSERT_TRUE(png.outputURL);
  // Four bands are the three colours plus alpha, so PNG keeps the transparency that JPEG had to
  // give up.
  EXPECT_EQ(testing::runConversionTool({"vipsheader", "-f", "bands", png.outputURL->string()}).out, "4\n");
}

TEST_F(ImageConvertEngineTest, WebPNeedsTheBridgeAndFitsLibwebpLimits) {
  // No bridge is installed yet. The error must be the same with and without a size limit, so a
  // missing encoder is not mistaken for an unreachable limit.
  auto s = settings(ImageConvertOutputFormat::webp);
  EXPECT_EQ(Engine::convert(job(testing::patternBitmap(8, 8), s), never, {}).error,
            ImageConvertError::webpUnavailable);
  s.sizeLimitEnabled = true;
  EXPECT_EQ(Engine::convert(job(testing::patternBitmap(8, 8), s), never, {}).error,
            ImageConvertError::webpUnavailable);

  ImageConvertWebPEncoder::installBridge();
  // libwebp takes at most 16383 pixels per side, so a width of 17000 fails in the encoder. The
  // failure must leave nothing in the folder, temporary files included.
  auto wide = Engine::convert(job(testing::patternBitmap(17000, 2), settings(ImageConvertOutputFormat::webp)),
                              never, {});
  EXPECT_EQ(wide.error, ImageConvertError::encodeFailed);
  EXPECT_TRUE(testing::folderNames(dir.path()).empty());
}

TEST_F(ImageConvertEngineTest, WebPChunksDescribeThePixels) {
  ImageConvertWebPEncoder::installBridge();
  const auto source = dir / "tagged.jpg";
  testing::writeTaggedJPEG(source, 40, 30, 1);
  auto loaded = Engine::loadRasterImage(source);
  ASSERT_TRUE(loaded);
  auto j = job(loaded->first, settings(ImageConvertOutputFormat::webp), "tagged.jpg");
  j.sourceProperties = loaded->second;
  j.kelmoraAttributes = {{"Team", "Blue"}};
  auto r = Engine::convert(j, never, {});
  ASSERT_TRUE(r.outputURL);
  // Metadata, profile and pixels sit in separate chunks of a WebP file, so the container is
  // inspected first and the tags inside it afterwards.
  const auto info = testing::runConversionTool({"webpmux", "-info", r.outputURL->string()}).out;
  for (const char* chunk : {"EXIF", "XMP", "ICC profile"})
    EXPECT_NE(info.find(chunk), std::string::npos) << info;
  EXPECT_NE(testing::exifDump(*r.outputURL).find("Team:Blue"), std::string::npos);
  EXPECT_EQ(testing::exifDump(*r.outputURL).find("GPS"), std::string::npos);
}

// A wide-gamut RGB profile made with lcms2, so the test does not depend on a profile file of the machine.
std::vector<std::uint8_t> wideGamutProfile() {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  // One curve serves all three channels, so it is freed once, after the profile has been saved and
  // closed.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  // Called without a buffer, this stores the needed size in `size`; the second call fills a vector
  // of that length.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

TEST_F(ImageConvertEngineTest, WebPProfileChunkIsThatOfTheSamples) {
  ImageConvertWebPEncoder::installBridge();
  const auto profile = wideGamutProfile();
  // Sixteen pixels in one colour, in the order blue, green, red, alpha: a strong red. Alpha is
  // 255, so the premultiplied values equal the plain ones and no rounding enters the comparison.
  std::vector<std::uint8_t> pixels(16 * 4);
  for (std::size_t i = 0; i < 16; ++i)
    pixels[i * 4] = 40, pixels[i * 4 + 1] = 60, pixels[i * 4 + 2] = 220, pixels[i * 4 + 3] = 255;
  auto wide = ImageBitmap::fromPremultipliedBGRA(4, 4, 16, pixels, profile, false);
  ASSERT_TRUE(wide);
  auto s = settings(ImageConvertOutputFormat::webp);
  // Metadata is off to show that the profile does not depend on it: the ICC chunk must be there
  // even when EXIF is not.
  s.includeMetadata = false;
  s.includeKelmoraAttributes = false;
  auto iccOf = [&](const std::filesystem::path& webp) {
    // The name is taken from the WebP file, so kept.icc and srgb.icc don't overwrite each other.
    const auto out = dir / (webp.stem().string() + ".icc");
    EXPECT_EQ(
        testing::runConversionTool({"webpmux", "-get", "icc", webp.string(), "-o", out.string()}).exitCode,
        0);
    return testing::readFile(out);
  };
  // Takes the blue, green and red bytes of the first pixel and leaves out alpha. One pixel stands
  // for the picture because it has a single colour.
  auto pixelAt = [](const std::filesystem::path& webp) {
    auto decoded = ImageReader::decode(webp);
    return decoded ? std::vector<std::uint8_t>(decoded->bitmap->pixels().begin(),
                                               decoded->bitmap->pixels().begin() + 3)
                   : std::vector<std::uint8_t>{};
  };

  // Preserving means the embedded profile is the source's byte for byte, not an equivalent one.
  s.colorProfile = ImageConvertColorProfile::preserveSource;
  auto kept = Engine::convert(job(*wide, s, "kept.png"), never, {});
  ASSERT_TRUE(kept.outputURL);
  EXPECT_EQ(iccOf(*kept.outputURL), profile);
  EXPECT_EQ(testing::runConversionTool({"webpmux", "-info", kept.outputURL->string()}).out.find("EXIF"),
            std::string::npos);

  // The same bitmap now has to carry the sRGB profile. Swapping the profile alone would shift the
  // colours, hence the check on the samples too.
  s.colorProfile = ImageConvertColorProfile::sRGB;
  auto converted = Engine::convert(job(*wide, s, "srgb.png"), never, {});
  ASSERT_TRUE(converted.outputURL);
  EXPECT_EQ(iccOf(*converted.outputURL), ImageTransform::sRGBProfile());
  // The samples were converted too: the same colour has other numbers in sRGB.
  EXPECT_NE(pixelAt(*converted.outputURL), pixelAt(*kept.outputURL));
}

TEST_F(ImageConvertEngineTest, PlannedNamesAreUsedAsGivenButStayInTheFolder) {
  auto j = job(testing::patternBitmap(8, 8), settings(ImageConvertOutputFormat::jpeg));
  // The ending deliberately disagrees with the JPEG format: a planned name is used unchanged and
  // its extension is not corrected.
  j.plannedDestinationFileName = "planned.png";
  auto r = Engine::convert(j, never, {});
  ASSERT_TRUE(r.outputURL);
  EXPECT_EQ(r.outputURL->filename(), "planned.png");
  // A planned name that leads out of the destination folder ends in writeFailed, and nothing may
  // appear in the parent folder.
  j.plannedDestinationFileName = "../escape.jpg";
  EXPECT_EQ(Engine::convert(j, never, {}).error, ImageConvertError::writeFailed);
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.jpg"));
}

TEST_F(ImageConvertEngineTest, ProbesAndLoadsOnlyAcceptedFiles) {
  // One file per outcome: a readable JPEG, a type that is not accepted, a camera raw file, and an
  // accepted extension whose content cannot be read.
  testing::writeImageFile(*testing::patternBitmap(30, 20), dir / "a.jpg");
  testing::writeFile(dir / "notes.txt", {'h', 'i'});
  testing::writeFile(dir / "raw.CR3", {0, 1});
  testing::writeFile(dir / "broken.jpg", {0, 1, 2});
  auto info = Engine::probeSource(dir / "a.jpg");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->formatLabel, "JPEG");
  EXPECT_EQ((std::pair{info->pixelWidth, info->pixelHeight}),
            (std::pair<std::int64_t, std::int64_t>{30, 20}));
  EXPECT_EQ(info->orientation, 1);
  EXPECT_EQ(info->byteCount, static_cast<std::int64_t>(std::filesystem::file_size(dir / "a.jpg")));
  EXPECT_FALSE(Engine::probeSource(dir / "notes.txt"));
  EXPECT_FALSE(Engine::probeSource(dir / "broken.jpg"));
  EXPECT_FALSE(Engine::loadRasterImage(dir / "raw.CR3"));
  EXPECT_TRUE(Engine::loadRasterImage(dir / "a.jpg"));
}

// A file converted as it loads (decode, resize and compress in one pipeline where it can) must be the
// file its decoded bitmap converts to: same bytes, result, probe steps and phases (with the scaling the
// loading does), whichever road it takes.
TEST_F(ImageConvertEngineTest, ConvertingAFileGivesWhatItsDecodedBitmapConvertsTo) {
  // Orientation 6 makes the stored 600 x 400 appear as 400 x 600, so the bounds must apply to the
  // turned picture. The upright copy has the same stored size without the turn.
  testing::writeTaggedJPEG(dir / "portrait.jpg", 600, 400, 6);
  testing::writeTaggedJPEG(dir / "upright.jpg", 600, 400, 1);
  testing::writeImageFile(*testing::patternBitmap(600, 400, true), dir / "alpha.png", true);
  testing::writeImageFile(*testing::patternBitmap(120, 80), dir / "small.jpg");
  ASSERT_EQ(testing::runConversionTool({"convert", (dir / "portrait.jpg").string(), "-colorspace", "CMYK",
                                        (dir / "cmyk.jpg").string()})
                .exitCode,
            0);
  struct Case {
    const char* file;
    const char* variant;
  };
  // Together the cases vary the source (turned, upright, CMYK, with alpha, already small) and the
  // job (bare, size limit, HEIC, no bounds), because these decide whether one pipeline can do all
  // the work.
  const Case cases[] = {{"portrait.jpg", "metadata"}, {"portrait.jpg", "bare"},
                        {"portrait.jpg", "limit"},    {"portrait.jpg", "heic"},
                        {"cmyk.jpg", "metadata"},     {"alpha.png", "metadata"},
                        {"small.jpg", "metadata"},    {"portrait.jpg", "noBounds"},
                        {"upright.jpg", "metadata"},  {"upright.jpg", "heic"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.variant);
    const std::string variant = c.variant;
    auto s = settings(variant == "heic" ? ImageConvertOutputFormat::heic : ImageConvertOutputFormat::jpeg);
    // A fixed custom quality gives both runs the same encoder setting, which the byte comparison
    // needs.
    s.qualityStrategy = ImageConvertQualityStrategy::custom;
    s.customQuality = 0.85;
    if (variant != "noBounds") s.maxWidth = s.maxHeight = 160;
    if (variant == "bare") s.includeMetadata = s.includeKelmoraAttributes = false;
    if (variant == "limit") {
      s.sizeLimitEnabled = true;
      s.sizeLimitValue = 6;
    }
    const auto source = dir / c.file;
    auto run = [&](bool fromFile) {
      // The counter goes on through both runs and all cases, so each run writes to an empty
      // folder. In a shared one the second file would get a -2 and the results would differ by
      // name.
      const auto out = dir / ("out" + std::to_string(n++));
      std::filesystem::create_directory(out);
      Phases phases;
      std::vector<std::string> steps;
      Probe::setOnEvent([&](const Probe::Event& e) { steps.push_back(e.phase); });
      Engine::Result r;
      auto j = job(nullptr, s, c.file);
      j.destinationDirectory = out;
      if (fromFile) {
        r = Engine::convertFile(source, j, never, phases.callback());
      } else {
        // The comparison run loads with the same bounds, so its bitmap is already reduced. It then
        // fills in by hand the image, path and properties that convertFile gets from the file.
        auto loaded = Engine::loadRasterImage(source, s.maxWidth, s.maxHeight);
        EXPECT_TRUE(loaded);
        if (!loaded) return std::tuple{r, phases.seen, steps, std::vector<std::uint8_t>{}};
        j.image = loaded->first;
        j.sourceURL = source;
        j.sourceProperties = loaded->second;
        r = Engine::convert(j, never, phases.callback());
      }
      Probe::clearOnEvent();
      EXPECT_TRUE(r.outputURL) << (r.error ? rawValue(*r.error) : "");
      auto bytes = r.outputURL ? testing::readFile(*r.outputURL) : std::vector<std::uint8_t>{};
      // The two runs write to different folders, so the path is cut to the file name before the
      // results are compared.
      if (r.outputURL) r.outputURL = r.outputURL->filename();
      return std::tuple{r, phases.seen, steps, bytes};
    };
    const auto [fileResult, filePhases, fileSteps, fileBytes] = run(true);
    const auto [bitmapResult, bitmapPhases, bitmapSteps, bitmapBytes] = run(false);
    EXPECT_EQ(fileResult, bitmapResult);
    // The bitmap came at its size already; a file larger than the bounds is scaled as it loads.
    auto scaledPhases = bitmapPhases;
    // For portrait.jpg the file run reports scaling, compressing, saving, and the bitmap run lacks
    // the first. Without bounds, or with small.jpg at 120 x 80 inside 160 x 160, nothing is scaled
    // and the lists already agree.
    if (variant != "noBounds" && std::string(c.file) != "small.jpg")
      scaledPhases.insert(scaledPhases.begin(), P::scaling);
    EXPECT_EQ(filePhases, scaledPhases);
    EXPECT_EQ(fileSteps, bitmapSteps);
    // Two failed runs would both give empty vectors and compare equal, so emptiness is ruled out
    // first.
    EXPECT_FALSE(fileBytes.empty());
    EXPECT_TRUE(fileBytes == bitmapBytes) << fileBytes.size() << " bytes against " << bitmapBytes.size();
  }
}

// A picture resized as it is compressed (one pipeline, no scaled bitmap between) must be the file its
// scaled bitmap gives: same bytes and result, with or without a profile and metadata, reduced a little or
// a lot, on either resampling road, also once transparency is flattened.
TEST_F(ImageConvertEngineTest, ScalingAsItCompressesGivesTheFileOfTheScaledBitmap) {
  // Copies the samples unchanged and attaches the wide-gamut profile. The numbers stay the same;
  // just their meaning as colours differs.
  auto profiled = [](const ImageBitmapRef& image) {
    std::vector<std::uint8_t> pixels(image->pixels().begin(), image->pixels().end());
    return *ImageBitmap::fromPremultipliedBGRA(image->width(), image->height(), image->stride(),
                                               std::move(pixels), wideGamutProfile(), false);
  };
  struct Case {
    const char* name;
    ImageBitmapRef image;
    std::int64_t maxWidth, maxHeight;
    bool metadata;
  };
  // Each picture exceeds at least one bound. 301 x 999 within 1000 x 500 is limited by its height
  // alone, and 600 to 599 is a reduction by a single pixel.
  const Case cases[] = {
      {"reduced", testing::patternBitmap(600, 400), 160, 160, true},
      {"reducedALittle", testing::patternBitmap(600, 400), 599, 599, true},
      {"onlyOneSideBounded", testing::patternBitmap(301, 999), 1000, 500, false},
      {"withAProfile", profiled(testing::patternBitmap(640, 480)), 200, 200, true},
      {"transparent", testing::patternBitmap(600, 400, true), 160, 160, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = settings(ImageConvertOutputFormat::jpeg);
    s.qualityStrategy = ImageConvertQualityStrategy::custom;
    s.customQuality = 0.85;
    s.maxWidth = c.maxWidth;
    s.maxHeight = c.maxHeight;
    s.includeMetadata = s.includeKelmoraAttributes = c.metadata;
    auto j = job(c.image, s, "photo.jpg");
    j.kelmoraAttributes = {{"Team", "Blue"}};
    j.destinationDirectory = dir.path() / ("scaled" + std::to_string(n++));
    std::filesystem::create_directory(j.destinationDirectory);
    Phases phases;
    auto r = Engine::convert(j, never, phases.callback());
    ASSERT_TRUE(r.outputURL) << (r.error ? rawValue(*r.error) : "");
    // Scaling must still be reported as a phase of its own, ahead of compressing, although both
    // happen in one pass.
    EXPECT_EQ(phases.seen, (std::vector<P>{P::scaling, P::compressing, P::saving}));
    // The scaled bitmap through the one encoding the engine makes of it.
    const std::uint8_t level = s.jpegBackgroundWhite ? 255 : 0;
    // The reference is flattened first and scaled second. The other order could round edge pixels
    // differently and break the byte comparison.
    const ImageBitmapRef prepared =
        c.image->hasAlpha() ? ImageTransform::flatten(*c.image, RgbColor{level, level, level}) : c.image;
    const auto scaled = Engine::scale(prepared, c.maxWidth, c.maxHeight);
    EXPECT_EQ(r.pixelWidth, scaled->width());
    EXPECT_EQ(r.pixelHeight, scaled->height());
    // The 0.85 has to equal customQuality above. The null stands for source properties, which this
    // job doesn't set either, while the attributes are the same as in the job.
    const auto expected = Engine::encodeOnce(scaled, s.format, 0.85, s, nullptr, j.kelmoraAttributes);
    ASSERT_TRUE(expected);
    const auto written = testing::readFile(*r.outputURL);
    EXPECT_TRUE(written == *expected) << written.size() << " bytes against " << expected->size();
  }
}

TEST_F(ImageConvertEngineTest, ConvertingAFileStopsAtEachCancellationPoint) {
  testing::writeTaggedJPEG(dir / "photo.jpg", 600, 400, 1);
  auto s = settings(ImageConvertOutputFormat::jpeg);
  s.maxWidth = s.maxHeight = 160;
  const auto out = dir / "out";
  std::filesystem::create_directory(out);
  // Each round cancels one poll later than the last: `point` 1 stops at the first poll, 2 at the
  // second. With four polls in a full conversion, rounds 1 to 4 are cancelled and round 5 runs
  // through.
  for (int point = 1;; ++point) {
    SCOPED_TRACE(point);
    int polls = 0;
    auto j = job(nullptr, s, "photo.jpg");
    j.destinationDirectory = out;
    const auto r = Engine::convertFile(dir / "photo.jpg", j, [&] { return ++polls >= point; }, {});
    if (!r.error) {
      // Polled at the start, before and after encoding and after writing, as for a decoded bitmap.
      EXPECT_EQ(point, 5);
      EXPECT_EQ(testing::folderNames(out), std::vector<std::string>{"photo.jpg"});
      break;
    }
    EXPECT_EQ(r.error, ImageConvertError::cancelled);
    EXPECT_FALSE(r.outputURL);
    // All rounds share this folder, so it must be empty after every cancelled one. That includes
    // the stop after writing, when the file already written has to be removed again.
    EXPECT_TRUE(testing::folderNames(out).empty());
    // Ends the loop if the conversion keeps being cancelled, for instance because it polls far
    // more often than expected.
    ASSERT_LT(point, 10);
  }
  // A source that does not exist is reported as a decoding failure, with no output and all counts
  // zero.
  EXPECT_EQ(Engine::convertFile(dir / "missing.jpg", job(nullptr, s), never, {}),
            (Engine::Result{std::nullopt, 0, 0, 0, ImageConvertError::decodeFailed, std::nullopt}));
}

}  // namespace
}  // namespace kelmora
