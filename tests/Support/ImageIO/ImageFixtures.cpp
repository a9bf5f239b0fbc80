/*
 * Makes small image and video files in a temporary folder by running ImageMagick, heif-enc, FFmpeg
 * and exiftool, and reads their tags back. Methods that create or change files with a tool go
 * through runOrFail, which records a test failure but does not stop the test, so a path can come
 * back for a file that was not made. readTag and readTags call runTool directly and record
 * nothing: a failed exiftool run shows up as empty values.
 */
#include "tests/Support/ImageIO/ImageFixtures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/Support/ImageIO/ExternalTool.hpp"

namespace kelmora::testing {
namespace {

std::string joined(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& arg : argv) text += arg + " ";
  return text;
}

void runOrFail(const std::vector<std::string>& argv) {
  const ToolResult result = runTool(argv);
  if (result.exitCode != 0) {
    ADD_FAILURE() << "fixture tool failed: " << joined(argv) << "\n" << result.errors;
  }
}

}  // namespace

ImageFixtures::ImageFixtures() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-imageio-XXXXXX").string();
  // mkdtemp replaces the six X characters inside pattern itself, so the string needs a writable
  // buffer and holds the real folder name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  folder_ = pattern;
}

ImageFixtures::~ImageFixtures() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path ImageFixtures::convert(const std::vector<std::string>& arguments,
                                             const std::string& name) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A "FORMAT:" prefix picks ImageMagick's encoder; the file itself is named without it.
  const auto colon = name.find(':');
  // With "PNG24:a.heic.png" the file name is "a.heic.png" and the last argument is "PNG24:"
  // followed by the full path. The prefix has to stand before the whole path, not before the name
  // inside the folder.
  const std::string fileName = colon == std::string::npos ? name : name.substr(colon + 1);
  argv.push_back(colon == std::string::npos ? path(name).string()
                                            : name.substr(0, colon + 1) + path(fileName).string());
  runOrFail(argv);
  return path(fileName);
}

std::filesystem::path ImageFixtures::twoTone(const std::string& name) {
  const std::vector<std::string> halves{"-size",   "30x40",   "xc:red", "-size", "30x40",
                                        "xc:blue", "+append", "-depth", "8"};
  if (std::filesystem::path(name).extension() == ".heic") {
    // PNG24: heif-enc misreads palette PNGs, which ImageMagick writes for two-colour images.
    const auto png = convert(halves, "PNG24:" + name + ".png");
    // The intermediate PNG, "x.heic.png" for "x.heic", stays in the folder until the fixture is
    // destroyed.
    runOrFail({"heif-enc", "-q", "90", png.string(), "-o", path(name).string()});
    return path(name);
  }
  return convert(halves, name);
}

std::filesystem::path ImageFixtures::quadrants(const std::string& name) {
  // Each parenthesised group joins two 30 x 20 tiles into a 60 x 20 row, and -append stacks the
  // rows to 60 x 40. The parentheses need no escaping because no shell sees them.
  return convert({"(", "-size", "30x20", "xc:red", "xc:lime", "+append", ")", "(", "-size", "30x20",
                  "xc:blue", "xc:white", "+append", ")", "-append", "-depth", "8"},
                 name);
}

std::filesystem::path ImageFixtures::video(const std::string& name, int clockwiseDegrees) {
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1",
             "-c:v", "mpeg4", "-q:v", "2", path(name).string()});
  // The turn is added after encoding and touches metadata only, so the stored frames stay 64 x 48
  // at every angle.
  if (clockwiseDegrees != 0) exiftool({"-Rotation=" + std::to_string(clockwiseDegrees)}, path(name));
  return path(name);
}

// The rate is one picture per secondsApart and the duration is frames times secondsApart. With 5
// frames 10 seconds apart that is a rate of 1/10 over 50 seconds, and picture 4 is red again
// because 4 modulo 4 is 0. secondsApart must not be zero.
std::filesystem::path ImageFixtures::steppedVideo(const std::string& name, int frames, int secondsApart) {
  // Picture N's colour by N modulo 4: red has red, lime green, blue blue, white all three.
  const std::string graph = "color=c=black:s=160x120:r=1/" + std::to_string(secondsApart) +
                            ":d=" + std::to_string(frames * secondsApart) +
                            ",format=rgb24,geq=r='255*(eq(mod(N\\,4)\\,0)+eq(mod(N\\,4)\\,3))'"
                            ":g='255*(eq(mod(N\\,4)\\,1)+eq(mod(N\\,4)\\,3))'"
                            ":b='255*(eq(mod(N\\,4)\\,2)+eq(mod(N\\,4)\\,3))'";
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v", "libx264", "-pix_fmt",
             "yuv420p", path(name).string()});
  return path(name);
}

std::vector<std::uint8_t> ImageFixtures::appleMakerNote(const std::string& identifier, bool littleEndian) {
  std::vector<std::uint8_t> note;
  // The explicit length is needed because the literal contains NUL bytes; without it the string
  // would end after 9 characters. These 12 bytes and the two byte-order letters make the 14 that
  // valueOffset starts from.
  const std::string head("Apple iOS\0\0\1", 12);
  note.assign(head.begin(), head.end());
  note.push_back(littleEndian ? 'I' : 'M');
  note.push_back(littleEndian ? 'I' : 'M');
  // Appends the low `width` bytes of value in the chosen byte order: 14 in two bytes is 0E 00 for
  // little-endian and 00 0E for big-endian.
  auto put = [&](std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = littleEndian ? 8 * i : 8 * (width - 1 - i);
      note.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  const std::uint32_t entries = 2;
  // Header, entry count, two 12-byte entries and the next-IFD offset come to 14 + 2 + 24 + 4 = 44,
  // so a long identifier starts at byte 44 of the note.
  const std::uint32_t valueOffset = 14 + 2 + 12 * entries + 4;
  put(entries, 2);
  put(0x0001, 2);  // maker note version, a signed long held in the entry
  put(9, 2);
  put(1, 4);
  put(14, 4);
  put(0x0011, 2);  // media group identifier, ASCII with its NUL
  put(2, 2);
  // The NUL counts towards the length: "abc" gives 4 and fits in the entry, while "abcd" gives 5
  // and goes to valueOffset.
  const std::uint32_t length = static_cast<std::uint32_t>(identifier.size() + 1);
  put(length, 4);
  // As in any TIFF IFD, a value of up to four bytes is held in the entry itself.
  std::vector<std::uint8_t> value(identifier.begin(), identifier.end());
  value.push_back(0);
  if (length <= 4) {
    // Padding to four bytes keeps the entry at 12 bytes, also for an empty identifier, whose
    // length is 1.
    value.resize(4, 0);
    note.insert(note.end(), value.begin(), value.end());
    put(0, 4);  // no next IFD
    return note;
  }
  put(valueOffset, 4);
  put(0, 4);  // no next IFD
  note.insert(note.end(), value.begin(), value.end());
  return note;
}

void ImageFixtures::setLivePhotoIdentifier(const std::filesystem::path& still,
                                           const std::string& identifier) {
  const auto note = write("makernote-" + still.filename().string() + ".bin", appleMakerNote(identifier));
  // exiftool reads the tag's value from the named file because of "<=", so the note must stay on
  // disk until this run has ended.
  exiftool({"-MakerNotes<=" + note.string()}, still);
  std::filesystem::remove(note);
}

std::filesystem::path ImageFixtures::livePhotoVideo(const std::string& name, const std::string& identifier) {
  // use_metadata_tags makes FFmpeg's MOV and MP4 writer keep a metadata key it has no built-in
  // place for.
  runOrFail({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1",
             "-c:v", "mpeg4", "-q:v", "2", "-movflags", "use_metadata_tags", "-metadata",
             "com.apple.quicktime.content.identifier=" + identifier, path(name).string()});
  return path(name);
}

std::filesystem::path ImageFixtures::portraitJpeg(const std::string& name) {
  const auto file = twoTone(name);
  // The # makes exiftool take 6 as the stored number instead of as a printed description. The two
  // Keywords arguments add up to a list.
  exiftool({"-Orientation#=6", "-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-GPSLongitude=11.5",
            "-GPSLongitudeRef=E", "-IPTC:Keywords=Alpha", "-IPTC:Keywords=Beta", "-IPTC:City=Munich",
            "-XMP-exif:GPSLatitude=48.1N", "-XMP-photoshop:City=Munich", "-Make=Kelmora Test"},
           file);
  return file;
}

void ImageFixtures::exiftool(const std::vector<std::string>& arguments, const std::filesystem::path& file) {
  // Without -overwrite_original exiftool would leave a backup copy beside each file it edits.
  std::vector<std::string> argv{"exiftool", "-q", "-overwrite_original"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(file.string());
  runOrFail(argv);
}

std::string ImageFixtures::readTag(const std::filesystem::path& file, const std::string& tag) {
  // With -n values come as numbers, so an orientation reads "6" and not a phrase describing the
  // turn.
  const ToolResult result = runTool({"exiftool", "-s3", "-n", "-" + tag, file.string()});
  std::string value = result.output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

std::vector<std::string> ImageFixtures::readTags(const std::filesystem::path& file,
                                                 const std::vector<std::string>& tags) {
  // With -f exiftool prints "-" for an absent tag, which keeps one line per tag. Otherwise a gap
  // would shift later values onto the wrong tags.
  std::vector<std::string> argv{"exiftool", "-s3", "-n", "-f"};
  for (const auto& tag : tags) argv.push_back("-" + tag);
  argv.push_back(file.string());
  const ToolResult result = runTool(argv);
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < result.output.size() && values.size() < tags.size()) {
    const std::size_t end = result.output.find('\n', start);
    std::string line =
        result.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // For the tags Make and Model, the output lines "Kelmora" and "-" become "Kelmora" and an
    // empty string.
    values.push_back(line == "-" ? std::string() : line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Fills up with empty values when exiftool printed too few lines or did not run, so callers can
  // index the result by the position of the tag.
  values.resize(tags.size());
  return values;
}

std::string ImageFixtures::numbered(const std::string& prefix, int n, const std::string& extension) {
  std::string name = prefix;
  name += std::to_string(n);
  name += extension;
  return name;
}

std::filesystem::path ImageFixtures::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // Replaces an existing file of that name. The stream closes on return, so the bytes are flushed
  // before a caller hands the path to a tool.
  std::ofstream out(path(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path(name);
}

}  // namespace kelmora::testing
