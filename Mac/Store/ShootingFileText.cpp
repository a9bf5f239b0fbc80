#include "Mac/Store/ShootingFileText.hpp"

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

std::optional<ShootingFileText> ShootingFileText::read(const std::filesystem::path& file,
                                                       std::size_t maxBytes) {
  auto placed = FileSystem::readPlacedTextFile(file, maxBytes);
  if (!placed) return std::nullopt;
  ShootingFileText text;
  text.storage_ = std::move(placed->storage);
  text.begin_ = placed->offset;
  return text;
}

}  // namespace kelmora
