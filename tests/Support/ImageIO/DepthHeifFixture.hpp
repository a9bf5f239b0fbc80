#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::testing {

// One auxiliary image of a depth fixture: a grey picture stored as its own HEVC item, tied to the
// primary image by an 'auxl' reference and typed by an 'auxC' property.
struct DepthHeifAuxiliary {
  std::string type;  // the auxC URN; depthChannelType makes it libheif's depth channel
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;  // width * height codes, row by row
  std::string xmp;                 // attached to the item when not empty
  bool undecodable = false;        // its coded data is cut to a few bytes, so decoding fails
};

// What a portrait photo from a phone carries, written at test time: libheif encodes the primary image
// (with an EXIF orientation) and each grey picture as an image of its own; a small rewrite of the
// file's meta box then turns the grey items into auxiliary images of the primary. Nothing of a real
// phone's file is copied: the types are those the reader matches on.
struct DepthHeifFixtureSpec {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
  int orientation = 1;            // written as the EXIF Orientation tag when not 1
  std::vector<DepthHeifAuxiliary> auxiliaries;
};

inline constexpr const char* depthChannelType = "urn:mpeg:hevc:2015:auxid:2";
inline constexpr const char* portraitMatteType = "urn:com:apple:photo:2018:aux:portraiteffectsmatte";
inline constexpr const char* hairMatteType = "urn:com:apple:photo:2019:aux:semantichairmatte";
inline constexpr const char* skinMatteType = "urn:com:apple:photo:2019:aux:semanticskinmatte";
inline constexpr const char* glassesMatteType = "urn:com:apple:photo:2020:aux:semanticglassesmatte";
inline constexpr const char* depthItemType = "urn:com:kelmora:test:aux:depth";

// Writes the fixture to `path`; fails the calling test (ADD_FAILURE) and returns false when libheif or
// the rewrite fails.
bool writeDepthHeif(const std::filesystem::path& path, const DepthHeifFixtureSpec& spec);

// What libheif's own API finds in a file: the fixture is trusted only when this matches what it wrote.
struct DepthHeifCheck {
  bool opened = false;
  bool hasDepthChannel = false;
  int auxiliaryCount = 0;  // without alpha and depth
  std::vector<std::string> auxiliaryTypes;
  int primaryWidth = 0;
  int primaryHeight = 0;
};
DepthHeifCheck inspectDepthHeif(const std::filesystem::path& path);

// A synthetic portrait: a square subject of disparity `subjectDisparity` in front of a ground of
// `groundDisparity`, its colours a fine checker pattern (so blur shows), with a portrait matte on the
// square. Map and matte are `mapWidth` × `mapHeight` (stored orientation).
DepthHeifFixtureSpec syntheticPortrait(int width, int height, int mapWidth, int mapHeight,
                                       float subjectDisparity = 1.0f, float groundDisparity = 0.2f);

}  // namespace kelmora::testing
