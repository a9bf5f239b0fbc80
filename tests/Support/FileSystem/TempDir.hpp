#pragma once

#include <filesystem>
#include <string_view>

namespace kelmora::test {

// A fresh folder of its own for one test (under $TMPDIR or /tmp), removed with everything in it when
// the object goes. Throws std::runtime_error when the folder cannot be created.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "kelmora-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace kelmora::test
