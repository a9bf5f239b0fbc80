#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::testing {

// A temporary folder of image files made by tools that are not ours (ImageMagick, exiftool, libheif's
// heif-enc), removed with the object. Each test makes its own, so parallel tests never share files.
class ImageFixtures {
 public:
  ImageFixtures();
  ~ImageFixtures();
  ImageFixtures(const ImageFixtures&) = delete;
  ImageFixtures& operator=(const ImageFixtures&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path path(const std::string& name) const { return folder_ / name; }

  // 60 x 40 pixels, the left half pure red and the right half pure blue, in the format of the name's
  // extension (jpg, png, webp, tif, gif, bmp; heic goes through a PNG and heif-enc).
  std::filesystem::path twoTone(const std::string& name);

  // twoTone JPEG written with EXIF orientation 6, GPS position, IPTC keywords "Alpha" and "Beta",
  // IPTC City, and XMP location (exif:GPSLatitude, photoshop:City): a phone's portrait photo.
  std::filesystem::path portraitJpeg(const std::string& name = "portrait.jpg");

  // 60 x 40 pixels in four differently coloured quadrants (red, green / blue, white), so that every
  // turn and mirror of it looks different; in the format of the name's extension.
  std::filesystem::path quadrants(const std::string& name);

  // A one-second 64 x 48 video of FFmpeg's test pattern (MPEG-4 part 2, in the container of the name's
  // extension, mov or mp4), its track turned by `clockwiseDegrees` (0, 90, 180, 270) through the
  // display matrix that exiftool writes, as phones do for portrait videos. Needs ffmpeg and exiftool.
  std::filesystem::path video(const std::string& name, int clockwiseDegrees);

  // A 160 x 120 H.264 MP4 of `frames` pictures `secondsApart` seconds apart (the last one stands as
  // long), each one plain colour: red, lime, blue, white, then red again. A video as sparse as a
  // time-lapse or a screen recording. Needs ffmpeg.
  std::filesystem::path steppedVideo(const std::string& name, int frames, int secondsApart);

  // The maker note an iPhone writes into a Live Photo's still: "Apple iOS\0", version, "MM", one IFD
  // whose tag 0x0011 (exiftool's Apple:MediaGroupUUID) holds `identifier`, offsets from the note's
  // start. `littleEndian` writes "II" instead.
  static std::vector<std::uint8_t> appleMakerNote(const std::string& identifier, bool littleEndian = false);

  // Writes appleMakerNote(identifier) into the still's EXIF with exiftool (JPEG, HEIC, TIFF).
  void setLivePhotoIdentifier(const std::filesystem::path& still, const std::string& identifier);

  // video(name, 0) whose QuickTime metadata carries the content identifier of a Live Photo's video
  // (ffmpeg's mdta key "com.apple.quicktime.content.identifier").
  std::filesystem::path livePhotoVideo(const std::string& name, const std::string& identifier);

  // Runs ImageMagick's convert with `arguments` followed by the output path (a "PNG24:" style prefix on
  // `name` picks the encoder and is not part of the file name); fails the test on error.
  std::filesystem::path convert(const std::vector<std::string>& arguments, const std::string& name);

  // Runs exiftool with `arguments` on `file` in place; fails the test on error.
  void exiftool(const std::vector<std::string>& arguments, const std::filesystem::path& file);

  // One tag as exiftool prints it with -s3 (value only); empty when the tag is absent.
  static std::string readTag(const std::filesystem::path& file, const std::string& tag);

  // Several tags in one exiftool run (each run costs a Perl start-up), in the order asked; an absent tag
  // gives an empty value.
  static std::vector<std::string> readTags(const std::filesystem::path& file,
                                           const std::vector<std::string>& tags);

  // "<prefix><n><extension>", for file names made in loops.
  static std::string numbered(const std::string& prefix, int n, const std::string& extension);

  // Writes bytes to a file in the folder.
  std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes);

 private:
  std::filesystem::path folder_;
};

}  // namespace kelmora::testing
