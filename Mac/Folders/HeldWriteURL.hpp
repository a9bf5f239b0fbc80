#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kelmora {

// A destination folder held open for writing. Move-only: the release callback runs exactly once, when
// release() is called or the holder goes, so a folder access never outlives the file written into it.
class HeldWriteURL {
 public:
  HeldWriteURL() = default;
  HeldWriteURL(std::filesystem::path url, std::string rootPath, std::function<void()> release)
      : url_(std::move(url)), rootPath_(std::move(rootPath)), release_(std::move(release)) {}
  ~HeldWriteURL() { release(); }
  HeldWriteURL(HeldWriteURL&& other) noexcept;
  HeldWriteURL& operator=(HeldWriteURL&& other) noexcept;
  HeldWriteURL(const HeldWriteURL&) = delete;
  HeldWriteURL& operator=(const HeldWriteURL&) = delete;

  // The folder to write into.
  const std::filesystem::path& url() const { return url_; }
  // The resolved root of the transfer location holding it.
  const std::string& rootPath() const { return rootPath_; }
  bool isHeld() const { return static_cast<bool>(release_); }

  // Gives the access back now; later calls do nothing.
  void release();

 private:
  std::filesystem::path url_;
  std::string rootPath_;
  std::function<void()> release_;
};

}  // namespace kelmora
