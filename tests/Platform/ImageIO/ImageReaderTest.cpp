// Guards against images decoded sideways, in the wrong type or size, with lost metadata, or decoded at
// all when their header is hostile or their type is not ours.
#include "Platform/ImageIO/ImageReader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "tests/Support/ImageIO/BitmapCompare.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

// The tests build pictures of known size and colour, usually red on the left and blue on the
// right, read them through ImageReader and sample pixels well away from the seam. A wrong turn, a
// swapped channel or the wrong source image thus shows up as a wrong colour. The last test holds
// FittedImageSource to the results of ImageReader::decode and ImageEncoder::encode on the same
// file. Samples are widened to int, so failures print numbers and sums do not wrap.
struct Bgra {
  int b, g, r, a;
};

// Rows are found through the stride, since they may be padded beyond width * 4 bytes. There is no
// bounds check: x and y must lie inside the bitmap.
Bgra pixelAt(const ImageBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride() +
                          static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Lossy codecs move colours a little; a pure colour stays within this distance.
constexpr int tolerance = 40;

// With the tolerance of 40 this asks for red above 215 and blue below 40. Comparing these two
// channels also catches a decoder that returns them in swapped order.
void expectRed(const ImageBitmap& bitmap, int x, int y) {
  const Bgra p = pixelAt(bitmap, x, y);
  EXPECT_GT(p.r, 255 - tolerance) << "at " << x << "," << y;
  EXPECT_LT(p.b, tolerance) << "at " << x << "," << y;
}

void expectBlue(const ImageBitmap& bitmap, int x, int y) {
  const Bgra p = pixelAt(bitmap, x, y);
  EXPECT_GT(p.b, 255 - tolerance) << "at " << x << "," << y;
  EXPECT_LT(p.r, tolerance) << "at " << x << "," << y;
}

// Stream buffer iterators copy every byte, whitespace included. A file that cannot be opened gives
// an empty vector rather than an error.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FormatCase {
  // The file name handed to the fixtures, whose extension varies with the expected type.
  const char* name;
  ImageFileType type;
  int bitDepth;
};

class ImageReaderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImageReaderFormats, ProbesAndDecodesTheFirstFrameFromFileAndBytes) {
  ImageFixtures fixtures;
  const auto file = fixtures.twoTone(GetParam().name);

  const auto info = ImageReader::probe(file);
  ASSERT_TRUE(info.has_value()) << imageIOErrorName(info.error());
  EXPECT_EQ(info->type, GetParam().type);
  // Stored and upright sizes agree here because the orientation is 1. The portrait test covers the
  // case where they differ.
  EXPECT_EQ(info->storedWidth, 60);
  EXPECT_EQ(info->storedHeight, 40);
  EXPECT_EQ(info->width, 60);
  EXPECT_EQ(info->orientation, 1);
  EXPECT_FALSE(info->hasAlpha);
  EXPECT_EQ(info->bitDepth, GetParam().bitDepth);

  const auto bytes = readBytes(file);
  // The path and the byte overload must give the same result, so both go through the same checks.
  for (const auto& decoded : {ImageReader::decode(file), ImageReader::decode(bytes)}) {
    ASSERT_TRUE(decoded.has_value()) << imageIOErrorName(decoded.error());
    const ImageBitmap& bitmap = *decoded->bitmap;
    ASSERT_EQ(bitmap.width(), 60);
    ASSERT_EQ(bitmap.height(), 40);
    // A lower bound only: rows hold at least 240 bytes but may be padded.
    EXPECT_GE(bitmap.stride(), 60u * 4);
    EXPECT_EQ(pixelAt(bitmap, 10, 20).a, 255);
    // The seam lies at x = 30, so x = 10 and x = 50 are each 20 columns from it, out of reach of
    // the blur a lossy codec leaves there.
    expectRed(bitmap, 10, 20);
    expectBlue(bitmap, 50, 20);
    EXPECT_EQ(decoded->info.type, GetParam().type);
  }
}

// Test names come from the detected type, so a second case of the same type would clash with the
// first.
INSTANTIATE_TEST_SUITE_P(Types, ImageReaderFormats,
                         ::testing::Values(FormatCase{"a.jpg", ImageFileType::jpeg, 8},
                                           FormatCase{"a.png", ImageFileType::png, 8},
                                           FormatCase{"a.webp", ImageFileType::webp, 8},
                                           FormatCase{"a.tif", ImageFileType::tiff, 8},
                                           FormatCase{"a.gif", ImageFileType::gif, 8},
                                           FormatCase{"a.bmp", ImageFileType::bmp, 8},
                                           FormatCase{"a.heic", ImageFileType::heif, 8}),
                         [](const auto& info) { return std::string(imageFileTypeName(info.param.type)); });

TEST(ImageReader, PortraitPhotoIsProbedWithItsMetadataAndDecodedUpright) {
  ImageFixtures fixtures;
  const auto file = fixtures.portraitJpeg();

  const auto info = ImageReader::probe(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->orientation, 6);
  // The stored size is the file's own, 60x40. Orientation 6 is a quarter turn, so width and height
  // below are swapped to 40x60.
  EXPECT_EQ(info->storedWidth, 60);
  EXPECT_EQ(info->storedHeight, 40);
  EXPECT_EQ(info->width, 40);
  EXPECT_EQ(info->height, 60);
  EXPECT_EQ(info->metadata.tiff.at("Make"), "Kelmora Test");
  // The metadata keeps the source's raw tag, although decoding turns the pixels upright. Whoever
  // writes those pixels with this metadata has to reset the orientation.
  EXPECT_EQ(info->metadata.tiff.at("Orientation"), "6");
  EXPECT_TRUE(info->metadata.gps.contains("GPSLatitude"));
  EXPECT_EQ(info->metadata.keywords, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(info->metadata.iptc.at("City"), "Munich");
  EXPECT_EQ(info->metadata.xmp.at("photoshop.City"), "Munich");
  EXPECT_FALSE(info->metadata.blobs.exif.empty());
  EXPECT_FALSE(info->metadata.blobs.iptc.empty());
  EXPECT_FALSE(info->metadata.blobs.xmp.empty());

  // Orientation 6 shows the stored left edge at the top: red above, blue below.
  const auto decoded = ImageReader::decode(file);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->bitmap->width(), 40);
  ASSERT_EQ(decoded->bitmap->height(), 60);
  // Upright, the seam lies at y = 30, so these samples are 20 rows above and below it. A decode
  // that ignored the orientation would already fail on the size.
  expectRed(*decoded->bitmap, 20, 10);
  expectBlue(*decoded->bitmap, 20, 50);
}

TEST(ImageReader, ThumbnailsShrinkUprightAndNeverEnlarge) {
  ImageFixtures fixtures;
  const auto portrait = fixtures.portraitJpeg();
  const auto large = fixtures.convert({"-size", "400x300", "gradient:red-blue"}, "large.jpg");
  const auto png = fixtures.twoTone("small.png");

  struct Case {
    std::filesystem::path file;
    int maxPixelSize;
    int width;
    int height;
  };
  // maxPixelSize bounds the longer upright side. The portrait goes from 40x60 to 20x30 at 30, and
  // the large one from 400x300 to 100x75 at 100. The 60x40 PNG stays as it is at 1000 and becomes
  // 15x10 at 15.
  for (const Case& c : {Case{portrait, 30, 20, 30}, Case{large, 100, 100, 75}, Case{png, 1000, 60, 40},
                        Case{png, 15, 15, 10}}) {
    const auto decoded = ImageReader::decode(c.file, {.maxPixelSize = c.maxPixelSize});
    ASSERT_TRUE(decoded.has_value()) << c.file;
    EXPECT_EQ(decoded->bitmap->width(), c.width) << c.file << " max " << c.maxPixelSize;
    EXPECT_EQ(decoded->bitmap->height(), c.height) << c.file << " max " << c.maxPixelSize;
  }
  const auto thumb = ImageReader::decode(portrait, {.maxPixelSize = 30});
  // The thumbnail is 20x30 with its seam at y = 15, so both samples keep 12 rows of distance from
  // it.
  expectRed(*thumb->bitmap, 10, 3);
  expectBlue(*thumb->bitmap, 10, 27);
}

// A size chosen from the facts of the source: the chooser sees the upright size the probe gives, its
// answer shrinks like maxPixelSize, nullopt keeps the full size, and a fixed maxPixelSize wins over it.
TEST(ImageReader, SizeChosenFromTheSourcesFactsShrinksAsAFixedOneDoes) {
  ImageFixtures fixtures;
  const auto portrait = fixtures.portraitJpeg();
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  // Each call is recorded, so the test can check both what the chooser was shown and how often it
  // was asked. For the 40x60 portrait it answers 60 / 2 = 30.
  const auto half = [&](const ImageInfo& info) -> std::optional<std::int32_t> {
    seen.emplace_back(info.width, info.height);
    return std::max(info.width, info.height) / 2;
  };
  const auto chosen = ImageReader::decode(portrait, {}, half);
  ASSERT_TRUE(chosen.has_value());
  // One call, with the upright size. A chooser shown the stored size would have recorded 60x40.
  EXPECT_EQ(seen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 60}}));
  EXPECT_EQ(chosen->bitmap->width(), 20);
  EXPECT_EQ(chosen->bitmap->height(), 30);
  EXPECT_EQ(chosen->info.width, 40) << "the facts stay the source's";
  const auto fixed = ImageReader::decode(portrait, {.maxPixelSize = 30});
  ASSERT_TRUE(fixed.has_value());
  // The chosen 30 and the fixed 30 must give identical pixels, not merely the same size.
  EXPECT_TRUE(std::ranges::equal(chosen->bitmap->pixels(), fixed->bitmap->pixels()));

  const auto full =
      ImageReader::decode(portrait, {}, [](const ImageInfo&) { return std::optional<std::int32_t>{}; });
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->bitmap->height(), 60);
  // The chooser would answer 30, but the fixed 15 decides and the chooser is not called, so the
  // count of calls stays at one.
  const auto both = ImageReader::decode(portrait, {.maxPixelSize = 15}, half);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->bitmap->height(), 15);
  EXPECT_EQ(seen.size(), 1u) << "not asked when maxPixelSize is given";
}

TEST(ImageReader, EmbeddedThumbnailIsUsedOnlyWhenAllowedAndLargeEnough) {
  ImageFixtures fixtures;
  // The main image is red, its embedded thumbnail blue, so the pixels tell which one was decoded.
  const auto photo = fixtures.convert({"-size", "400x300", "xc:red"}, "photo.jpg");
  const auto thumbnail = fixtures.convert({"-size", "160x120", "xc:blue"}, "thumb.jpg");
  // The "<=" makes exiftool read the thumbnail's bytes from the file, and the "#" writes the
  // orientation as the plain number 6. The photo's own pixels stay as they are.
  fixtures.exiftool({"-ThumbnailImage<=" + thumbnail.string(), "-Orientation#=6"}, photo);

  struct Case {
    bool allow;
    int maxPixelSize;
    bool blue;
  };
  // The thumbnail's longer side is 160: enough for 100 but not for 200, where using it would mean
  // enlarging. The middle case shows that size alone is not enough and the option must allow it.
  for (const Case c : {Case{true, 100, true}, Case{false, 100, false}, Case{true, 200, false}}) {
    const auto decoded =
        ImageReader::decode(photo, {.maxPixelSize = c.maxPixelSize, .allowEmbeddedThumbnail = c.allow});
    ASSERT_TRUE(decoded.has_value());
    // Upright either way: orientation 6 applies to the thumbnail too.
    EXPECT_EQ(decoded->bitmap->width(), c.maxPixelSize * 3 / 4) << c.maxPixelSize << " " << c.allow;
    // Both pictures are 4:3, so turned upright their width is three quarters of the height: 75x100
    // for the first two cases and 150x200 for the third.
    EXPECT_EQ(decoded->bitmap->height(), c.maxPixelSize) << c.maxPixelSize << " " << c.allow;
    if (c.blue) {
      expectBlue(*decoded->bitmap, 5, 5);
    } else {
      expectRed(*decoded->bitmap, 5, 5);
    }
  }
}

TEST(ImageReader, TranslucentPngDecodesPremultiplied) {
  ImageFixtures fixtures;
  const auto file = fixtures.convert({"-size", "20x10", "xc:rgba(255,0,0,0.5)"}, "alpha.png");
  const auto info = ImageReader::probe(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->hasAlpha);
  const auto decoded = ImageReader::decode(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->bitmap->hasAlpha());
  // Half alpha is about 128, and red 255 scaled by it is about 128 as well. Straight alpha would
  // leave red at 255.
  const Bgra p = pixelAt(*decoded->bitmap, 5, 5);
  EXPECT_NEAR(p.a, 128, 1);
  EXPECT_NEAR(p.r, 128, 1);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
}

TEST(ImageReader, SixteenBitTiffComesDownToEightBits) {
  ImageFixtures fixtures;
  const auto file = fixtures.convert(
      {"-size", "30x40", "xc:red", "-size", "30x40", "xc:blue", "+append", "-depth", "16"}, "deep.tif");
  const auto info = ImageReader::probe(file);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->bitDepth, 16);
  const auto decoded = ImageReader::decode(file);
  ASSERT_TRUE(decoded.has_value());
  // No tolerance here: full 16-bit red must land exactly on 255, so a scaling that falls one short
  // fails.
  EXPECT_EQ(pixelAt(*decoded->bitmap, 10, 10).r, 255);
  EXPECT_EQ(pixelAt(*decoded->bitmap, 50, 10).b, 255);
}

TEST(ImageReader, GreyAndCmykSourcesBecomeRGBWithoutTheirProfile) {
  ImageFixtures fixtures;
  const std::vector<std::string> halves{"-size", "30x40", "xc:red", "-size", "30x40", "xc:blue", "+append"};
  // A copy, because the CMYK option is added to the end of the list.
  auto cmykArgs = halves;
  cmykArgs.insert(cmykArgs.end(), {"-colorspace", "CMYK"});
  const auto cmyk = fixtures.convert(cmykArgs, "cmyk.jpg");
  const auto grey = fixtures.convert(
      {"-size", "30x40", "xc:gray20", "-size", "30x40", "xc:white", "+append", "-colorspace", "Gray"},
      "grey.png");

  const auto fromCmyk = ImageReader::decode(cmyk);
  ASSERT_TRUE(fromCmyk.has_value());
  // The source's profile describes ink, not the RGB pixels the bitmap now holds. Keeping it would
  // make a later reader misinterpret them.
  EXPECT_TRUE(fromCmyk->bitmap->iccProfile().empty());
  // Through a print profile pure blue turns violet: compare channels rather than expect pure colours.
  const Bgra red = pixelAt(*fromCmyk->bitmap, 10, 20);
  const Bgra blue = pixelAt(*fromCmyk->bitmap, 50, 20);
  EXPECT_GT(red.r, red.b + 150);
  EXPECT_GT(blue.b, blue.r + 50);
  EXPECT_GT(blue.b, blue.g + 50);

  const auto fromGrey = ImageReader::decode(grey);
  ASSERT_TRUE(fromGrey.has_value());
  const Bgra dark = pixelAt(*fromGrey->bitmap, 10, 20);
  // Grey must spread to three equal channels. The dark half is 20 percent grey, 51 of 255, and the
  // limit of 80 leaves some room for conversion while still keeping it dark.
  EXPECT_EQ(dark.r, dark.g);
  EXPECT_EQ(dark.g, dark.b);
  EXPECT_LT(dark.r, 80);
  EXPECT_EQ(pixelAt(*fromGrey->bitmap, 50, 20).r, 255);
}

TEST(ImageReader, RefusesWhatItMustNotDecode) {
  ImageFixtures fixtures;
  const auto jpeg = fixtures.twoTone("photo.jpg");
  const auto tiff = fixtures.twoTone("photo.tif");
  // The content is an ordinary TIFF, so a refusal can only come from the name, upper-case
  // extension included.
  std::filesystem::copy_file(tiff, fixtures.path("camera.DNG"));
  const auto fifo = fixtures.path("pipe.jpg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::uint8_t> brokenJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x37};

  struct Case {
    std::filesystem::path file;
    ImageIOError error;
  };
  // The error tells the caller what went wrong: unsupported for a type that is not taken,
  // unreadable for an empty or damaged file, io for a path that is no ordinary readable file.
  for (const Case& c : {
           Case{fixtures.write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), ImageIOError::unsupported},
           Case{fixtures.write("empty.jpg", {}), ImageIOError::unreadable},
           Case{fixtures.write("broken.jpg", brokenJpeg), ImageIOError::unreadable},
           Case{fixtures.path("camera.DNG"), ImageIOError::unsupported},
           Case{fixtures.path("missing.jpg"), ImageIOError::io},
           Case{fixtures.folder(), ImageIOError::io},
           // A FIFO would block a plain open() until a writer comes.
           Case{fifo, ImageIOError::io},
       }) {
    const auto probed = ImageReader::probe(c.file);
    ASSERT_FALSE(probed.has_value()) << c.file;
    EXPECT_EQ(probed.error(), c.error) << c.file << ": " << imageIOErrorName(probed.error());
    // Decoding must fail with the same error as probing, so callers may use either one first.
    const auto decoded = ImageReader::decode(c.file);
    ASSERT_FALSE(decoded.has_value()) << c.file;
    EXPECT_EQ(decoded.error(), c.error) << c.file << ": " << imageIOErrorName(decoded.error());
  }
  // A header announcing more pixels than allowed is refused before any pixel is decoded.
  const auto limited = ImageReader::decode(jpeg, {.maxSourcePixels = 60 * 40 - 1});
  // The picture has 60 * 40 = 2400 pixels, one more than the limit of 2399, so this also pins the
  // exact boundary.
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error(), ImageIOError::tooLarge);
}

TEST(ImageReader, EveryBitmapGetsANewIncreasingId) {
  ImageFixtures fixtures;
  const auto file = fixtures.twoTone("a.png");
  const auto first = ImageReader::decode(file);
  const auto second = ImageReader::decode(file);
  ASSERT_TRUE(first && second);
  // The id belongs to the bitmap, not to its content: the same file decoded twice gives two ids,
  // the later one higher.
  EXPECT_GT(second->bitmap->id(), first->bitmap->id());
}

// The pipeline that decodes, resizes and compresses at once must write the very file the bitmap it
// replaces would have been encoded to; sources it cannot take still decode as ImageReader::decode does.
// The conversion's road (libjpeg's own scale that covers the output, then one Lanczos resize) gives the
// default road's size and, within a level or so, its pixels: a converted photo looks as it did, turned
// upright, only sooner. Files other than JPEG take the default road unchanged.
TEST(ImageReader, ShrinkOnLoadThenResizeGivesTheDefaultRoadsPictureWithinALevel) {
  ImageFixtures fixtures;
  const auto landscape =
      fixtures.convert({"-size", "1200x800", "plasma:fractal", "-seed", "11"}, "photo.jpg");
  const auto portrait =
      fixtures.convert({"-size", "1200x800", "plasma:fractal", "-seed", "11"}, "turned.jpg");
  // Only this copy is tagged, so it checks that the turn swaps the output size on this road too.
  fixtures.exiftool({"-Orientation#=6"}, portrait);
  const auto png = fixtures.convert({"-size", "1200x800", "plasma:fractal", "-seed", "11"}, "photo.png");
  struct Case {
    const char* name;
    std::filesystem::path file;
    std::int32_t maxPixelSize;
    std::int32_t width, height;
  };
  // The case names give the libjpeg scale. For 400 the photo shrinks by 3, so half scale (600x400)
  // is the smallest that still covers the output. For 250 it is a quarter (300x200) and for 100 an
  // eighth (150x100). At 700 even half would be too small, so nothing is scaled on load. Heights
  // are rounded: 800 * 400 / 1200 = 266.7 gives 267.
  const Case cases[] = {
      {"HalfScaleDecode", landscape, 400, 400, 267},  {"QuarterScaleDecode", landscape, 250, 250, 167},
      {"EighthScaleDecode", landscape, 100, 100, 67}, {"NoScaleBelowTwo", landscape, 700, 700, 467},
      {"TurnedUpright", portrait, 400, 267, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reference = ImageReader::decode(c.file, {.maxPixelSize = c.maxPixelSize});
    const auto converted =
        ImageReader::decode(c.file, {.maxPixelSize = c.maxPixelSize, .shrinkOnLoadThenResize = true});
    ASSERT_TRUE(reference.has_value() && converted.has_value());
    EXPECT_EQ((std::pair{converted->bitmap->width(), converted->bitmap->height()}),
              (std::pair{c.width, c.height}));
    EXPECT_EQ((std::pair{converted->bitmap->width(), converted->bitmap->height()}),
              (std::pair{reference->bitmap->width(), reference->bitmap->height()}));
    // The two roads use different filters, so the pixels are compared by their mean difference
    // rather than for equality.
    EXPECT_LT(testing::meanDifference(*converted->bitmap, *reference->bitmap), 1.5);
    EXPECT_EQ(converted->bitmap->iccProfile().size(), reference->bitmap->iccProfile().size());
  }
  const auto reference = ImageReader::decode(png, {.maxPixelSize = 400});
  const auto converted = ImageReader::decode(png, {.maxPixelSize = 400, .shrinkOnLoadThenResize = true});
  ASSERT_TRUE(reference.has_value() && converted.has_value());
  // For a PNG the option must change nothing, so here the pixels have to be identical.
  EXPECT_TRUE(std::ranges::equal(converted->bitmap->pixels(), reference->bitmap->pixels()));
}

// A region is a part of the upright picture (not of the stored one) at exactly the asked-for size.
TEST(ImageReader, ARegionIsThatPartOfTheUprightPictureAtItsOwnSize) {
  ImageFixtures fixtures;
  const auto portrait = fixtures.portraitJpeg();  // upright 40 x 60: red above, blue below
  // The first four numbers are left, top, width and height as fractions of the upright picture,
  // and the last two are the output size in pixels. The upper half is 40x30 pixels and comes out
  // at 20x15.
  const auto top = ImageReader::decode(portrait, {.region = ImageDecodeRegion{0, 0, 1, 0.5, 20, 15}});
  const auto bottom = ImageReader::decode(portrait, {.region = ImageDecodeRegion{0, 0.5, 1, 0.5, 20, 15}});
  ASSERT_TRUE(top.has_value() && bottom.has_value());
  EXPECT_EQ((std::pair{top->bitmap->width(), top->bitmap->height()}), (std::pair{20, 15}));
  // Two points near opposite corners. Had the region been cut from the stored picture, its upper
  // half would be red on the left and blue on the right, and one of the two points would fail.
  for (const auto& [x, y] : {std::pair{2, 2}, {17, 12}}) {
    expectRed(*top->bitmap, x, y);
    expectBlue(*bottom->bitmap, x, y);
  }
  EXPECT_EQ(top->info.width, 40) << "the facts stay the source's";

  // A transparent half whose pixels still hold red beside an opaque blue one: the blue keeps its colour up
  // to the edge.
  const auto file =
      fixtures.convert({"-size", "100x100", "xc:rgba(255,0,0,0)", "-size", "100x100", "xc:blue", "+append"},
                       "PNG32:halves.png");
  // The joined picture is 200x100, so it shrinks by 4 and the seam falls at x = 25.
  const auto shrunk = ImageReader::decode(file, {.region = ImageDecodeRegion{0, 0, 1, 1, 50, 25}});
  ASSERT_TRUE(shrunk.has_value());
  // Starting at 20 includes the columns just before the seam, where the filter mixes transparent
  // and opaque pixels.
  for (int x = 20; x < 50; ++x) {
    const Bgra p = pixelAt(*shrunk->bitmap, x, 12);
    // Dividing by a small alpha magnifies rounding errors, and an alpha of zero cannot be divided
    // by at all.
    if (p.a < 32) continue;
    // Undoes the premultiplication to get the visible red. At alpha 128 a stored red of 2 gives
    // 510 / 128 = 3 and passes, while 3 gives 5 and fails. Averaging colours without weighting
    // them by alpha would bring in far more.
    EXPECT_LE(p.r * 255 / p.a, 4) << "red of a transparent pixel at " << x << " with alpha " << p.a;
  }
}

TEST(FittedImageSource, StreamsTheJpegItsBitmapWouldEncodeTo) {
  ImageFixtures fixtures;
  const std::vector<std::string> plasma{"-size", "600x400", "plasma:fractal", "-seed", "7"};
  // Works on a copy of the base arguments, so the options of one case do not pile up in the next.
  auto with = [&](std::vector<std::string> extra) {
    auto args = plasma;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const auto portrait = fixtures.convert(plasma, "portrait.jpg");
  fixtures.exiftool({"-Orientation#=6", "-Make=TestCam"}, portrait);
  struct Case {
    std::filesystem::path file;
    // Whether the source can go straight to JPEG. It is false for the picture with alpha and for
    // the one small enough to need no shrinking, and those two must still decode.
    bool streams;
    std::int64_t width, height;
  };
  // The 600x400 plasma fitted to 160 becomes 160x107, from 400 * 160 / 600 = 106.7. The tagged
  // portrait is upright at 400x600 and becomes 107x160.
  const Case cases[] = {
      {portrait, true, 107, 160},
      {fixtures.convert(with({"-colorspace", "CMYK"}), "cmyk.jpg"), true, 160, 107},
      {fixtures.convert(with({"-colorspace", "Gray"}), "grey.jpg"), true, 160, 107},
      {fixtures.convert(with({"-depth", "16"}), "deep.tif"), true, 160, 107},
      {fixtures.convert(with({"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"}), "alpha.png"),
       false, 160, 107},
      // Within the bounds: decoded at full size, nothing to shrink.
      {fixtures.convert({"-size", "120x80", "plasma:fractal", "-seed", "7"}, "small.jpg"), false, 120, 80},
  };
  // A longer side of exactly 160 already fits and gives nullopt, which keeps the full size. The
  // 120x80 picture takes this way out.
  const ImageReader::MaxPixelSizeChooser fit = [](const ImageInfo& info) -> std::optional<std::int32_t> {
    if (std::max(info.width, info.height) <= 160) return std::nullopt;
    return 160;
  };
  // Each case runs on the default road and on the one that resizes after load, since the streamed
  // file must match its bitmap on both.
  std::vector<std::pair<Case, ImageDecodeOptions>> runs;
  for (const auto& c : cases) {
    runs.emplace_back(c, ImageDecodeOptions{});
    runs.emplace_back(c, ImageDecodeOptions{.shrinkOnLoadThenResize = true});
  }
  for (const auto& [c, decodeOptions] : runs) {
    SCOPED_TRACE(c.file.filename().string() +
                 (decodeOptions.shrinkOnLoadThenResize ? " resized after load" : ""));
    // Two sources for the same file: one is encoded directly and the other decoded to a bitmap, so
    // neither result depends on what was done before with the same source.
    auto streamed = FittedImageSource::open(c.file, decodeOptions, fit);
    auto decoded = FittedImageSource::open(c.file, decodeOptions, fit);
    ASSERT_TRUE(streamed.has_value() && decoded.has_value());
    EXPECT_EQ(streamed->streamsOpaque(), c.streams);
    const auto bitmap = decoded->decode();
    ASSERT_TRUE(bitmap.has_value());
    const auto reference = ImageReader::decode(c.file, decodeOptions, fit);
    ASSERT_TRUE(reference.has_value());
    // Holds for the sources that cannot stream as well, which makes decode() a full replacement
    // for them.
    EXPECT_TRUE(std::ranges::equal(bitmap->bitmap->pixels(), reference->bitmap->pixels()));
    EXPECT_EQ((std::pair{bitmap->bitmap->width(), bitmap->bitmap->height()}),
              (std::pair<std::int32_t, std::int32_t>(c.width, c.height)));
    if (c.streams) {
      EXPECT_EQ((std::pair{streamed->width(), streamed->height()}), (std::pair{c.width, c.height}));
    }

    ImageEncodeOptions options;
    options.quality = 0.85;
    // Both encodes get the same options and metadata, so differing bytes can only come from the
    // pixels or the way they were compressed.
    options.metadata = streamed->info().metadata.blobs;
    const auto viaBitmap = ImageEncoder::encode(*bitmap->bitmap, options);
    ASSERT_TRUE(viaBitmap.has_value());
    const auto viaPipeline = streamed->encodeJpeg(options);
    if (!c.streams) {
      // A source that does not stream must refuse with this error rather than write something
      // else, which tells the caller to decode and encode instead.
      EXPECT_EQ(viaPipeline.error(), ImageIOError::unsupported);
      continue;
    }
    ASSERT_TRUE(viaPipeline.has_value());
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes instead of the contents
    // of both files.
    EXPECT_TRUE(*viaPipeline == *viaBitmap) << viaPipeline->size() << " bytes against " << viaBitmap->size();
  }
  const auto written =
      fixtures.write("streamed.jpg", *FittedImageSource::open(portrait, {}, fit)->encodeJpeg({}));
  // The source carries orientation 6 and a Make, but the options were empty, so neither may reach
  // the output. The pixels are already upright, and a copied orientation would turn them a second
  // time in a viewer.
  EXPECT_EQ(ImageFixtures::readTags(written, {"Orientation", "Make"}), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace kelmora
