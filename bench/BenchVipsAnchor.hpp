#pragma once

// The in-process libvips anchor of the benches whose work is a thumbnail or a screen-size decode of a
// file: libvips' own thumbnail (shrink-on-load, then one resize) in this process, where the tools
// `vipsthumbnail` and `vips` would add a process start that our side does not pay.

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Platform/ImageIO/ImageIORuntime.hpp"

namespace kelmora::bench {

// vips_thumbnail of `file` into a box of `size` x `size` pixels, written as a JPEG at `jpegOut` with
// `quality` (its metadata dropped when `strip`) when a path is given, else into memory. Milliseconds, or a
// negative number on failure.
inline double vipsThumbnailMs(const std::filesystem::path& file, int size,
                              const std::filesystem::path& jpegOut = {}, int quality = 75,
                              bool strip = false) {
  imageio::ensureStarted();
  const auto start = std::chrono::steady_clock::now();
  VipsImage* out = nullptr;
  if (vips_thumbnail(file.c_str(), &out, size, "height", size, nullptr) != 0) {
    vips_error_clear();
    return -1;
  }
  bool ok = true;
  if (!jpegOut.empty()) {
    ok = vips_jpegsave(out, jpegOut.c_str(), "Q", quality, "strip", strip ? TRUE : FALSE, nullptr) == 0;
  } else {
    std::size_t bytes = 0;
    void* pixels = vips_image_write_to_memory(out, &bytes);
    ok = pixels != nullptr;
    g_free(pixels);
  }
  g_object_unref(out);
  if (!ok) {
    vips_error_clear();
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// As vipsThumbnailMs, the JPEG then written as the application writes its thumbnails: a hidden
// exclusive file beside `jpegOut`, fsync, rename, and the folder synced.
inline double vipsThumbnailDurableMs(const std::filesystem::path& file, int size,
                                     const std::filesystem::path& jpegOut, int quality, bool strip) {
  imageio::ensureStarted();
  const auto start = std::chrono::steady_clock::now();
  VipsImage* out = nullptr;
  if (vips_thumbnail(file.c_str(), &out, size, "height", size, nullptr) != 0) {
    vips_error_clear();
    return -1;
  }
  void* bytes = nullptr;
  std::size_t length = 0;
  const bool encoded =
      vips_jpegsave_buffer(out, &bytes, &length, "Q", quality, "strip", strip ? TRUE : FALSE, nullptr) == 0;
  g_object_unref(out);
  if (!encoded) {
    vips_error_clear();
    return -1;
  }
  std::string partialName = ".";
  partialName += jpegOut.filename().string();
  partialName += ".partial";
  const std::filesystem::path partial = jpegOut.parent_path() / partialName;
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool written = fd >= 0 && ::write(fd, bytes, length) == static_cast<ssize_t>(length) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  g_free(bytes);
  written = written && ::rename(partial.c_str(), jpegOut.c_str()) == 0;
  const int folder = ::open(jpegOut.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  written = written && folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  if (!written) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// libvips reading every pixel of `file` (its average, as `vips avg` gives it) in this process: the
// floor of any decode of the whole file. Milliseconds, or a negative number on failure.
inline double vipsAverageMs(const std::filesystem::path& file) {
  imageio::ensureStarted();
  const auto start = std::chrono::steady_clock::now();
  VipsImage* in = vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  double average = 0;
  const bool ok = in && vips_avg(in, &average, nullptr) == 0;
  if (in) g_object_unref(in);
  if (!ok) {
    vips_error_clear();
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kelmora::bench
