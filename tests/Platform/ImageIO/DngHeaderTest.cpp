// Guards the DNG header reader against a field of the file that its integer cannot hold: a tag may be
// written in any TIFF type, so a negative, fractional, huge or not-a-number value reaches it, and
// converting such a value as it stands is undefined.
#include "Platform/ImageIO/DngHeader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

namespace kelmora {
namespace {

namespace fs = std::filesystem;

std::uint32_t le(const std::vector<std::uint8_t>& file, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
  return value;
}

void putLe(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Gives the first directory's entry `tag` the type, count and inline value bytes given, in place.
bool retype(const fs::path& path, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
            std::uint32_t inlineValue) {
  std::vector<std::uint8_t> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (file.size() < 8 || file[0] != 'I') return false;
  const std::size_t directory = le(file, 4, 4);
  const std::size_t entries = le(file, directory, 2);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = directory + 2 + 12 * i;
    if (le(file, at, 2) != tag) continue;
    putLe(file, at + 2, type, 2);
    putLe(file, at + 4, count, 4);
    putLe(file, at + 8, inlineValue, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return bool(out);
  }
  return false;
}

constexpr std::uint16_t typeSByte = 6, typeShort = 3, typeSLong = 9, typeFloat = 11;
std::uint32_t floatBits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

struct OutOfRangeField {
  const char* name;
  std::uint16_t tag, type;
  std::uint32_t count, inlineValue;
  std::function<bool(const DngHeader::Image&)> holds;
};

TEST(DngHeader, AValueItsFieldCannotHoldBecomesTheNearestItCan) {
  constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();
  const OutOfRangeField cases[] = {
      // The fuzzer's finding: StripOffsets as the signed byte -118.
      {"negative offset", 273, typeSByte, 1, 0x8A, [](const auto& i) { return i.stripOffset == 0; }},
      {"NaN width", 256, typeFloat, 1, floatBits(std::numeric_limits<float>::quiet_NaN()),
       [](const auto& i) { return i.width == 0; }},
      {"negative height", 257, typeSLong, 1, static_cast<std::uint32_t>(-5),
       [](const auto& i) { return i.height == 0; }},
      {"byte count past 2^64", 279, typeFloat, 1, floatBits(1e30f),
       [=](const auto& i) { return i.stripByteCount == uint64Max; }},
      {"endless samples", 277, typeFloat, 1, floatBits(std::numeric_limits<float>::infinity()),
       [](const auto& i) { return i.samplesPerPixel == std::numeric_limits<int>::max(); }},
      {"photometric far below zero", 262, typeFloat, 1, floatBits(-1e20f),
       [](const auto& i) { return i.photometric == std::numeric_limits<int>::min(); }},
      // Two shorts in place of four bytes: a colour index of 300 becomes 255, the most a byte holds.
      {"colour index past a byte", 33422, typeShort, 2, 300 | 2u << 16,
       [](const auto& i) {
         return i.cfaPattern == std::vector<std::uint8_t>{255, 2};
       }},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "chart.dng";
    testing::RawChart chart;
    chart.width = 60;
    chart.height = 40;
    ASSERT_TRUE(testing::writeRawChart(path, chart));
    ASSERT_TRUE(retype(path, c.tag, c.type, c.count, c.inlineValue));
    const auto header = readDngHeader(path);
    ASSERT_TRUE(header) << "the damage is in one field, so the header still reads";
    ASSERT_FALSE(header->images.empty());
    EXPECT_TRUE(c.holds(header->images.front()));
  }
}

}  // namespace
}  // namespace kelmora
