/*
 * Looks a file up in Qt's MIME database and copies the type's name, ancestors and description into
 * standard strings, so callers need no Qt types; an invalid or generic match gives no result.
 */
#include "Platform/ContentTypes/ContentTypeDetector.hpp"

#include <QMimeDatabase>
#include <QString>

namespace kelmora {

std::optional<DetectedContentType> detectContentType(const std::filesystem::path& file) {
  const QMimeDatabase database;
  const auto type = database.mimeTypeForFile(QString::fromStdString(file.string()));
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  DetectedContentType detected;
  detected.mimeType = type.name().toStdString();
  for (const auto& ancestor : type.allAncestors()) detected.ancestors.push_back(ancestor.toStdString());
  detected.description = type.comment().toStdString();
  return detected;
}

}  // namespace kelmora
