#pragma once

#include <QString>

#include <string_view>

class QLabel;
class QWidget;

namespace kelmora::settings {

// Catalogue texts are UTF-8; the settings views show them through Qt.
inline QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The small secondary line under a pane's group, wrapped, with the text of `key`.
QLabel* footer(std::string_view key, QWidget* parent);

}  // namespace kelmora::settings
