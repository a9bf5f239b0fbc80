/*
 * Turns one stat(2) result into a stamp of modification time, size and inode; the time is in
 * seconds with nanoseconds as the fraction, so 100 s and 250,000,000 ns become 100.25.
 */
#include "Mac/ImagePipeline/ShootingFileStampReader.hpp"

#include <sys/stat.h>

namespace kelmora::ShootingFileStampReader {

std::optional<ShootingFileStamp> read(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  ShootingFileStamp stamp;
  stamp.modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}

}  // namespace kelmora::ShootingFileStampReader
