#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelmora {

// The frame and the rows the import and transfer cards share: a floating card of a fixed width with
// rounded corners and a soft shadow, the progress block and the failure lines. Main thread.
namespace ShootingCardParts {

// Styles `card` (object name kept) and gives it its column; returns that column.
QVBoxLayout* makeFrame(QFrame* card, int width);
// Removes every row of the column; their widgets are hidden and deleted at the next event-loop turn.
void clear(QVBoxLayout* column);
// Shows the card with the content just built, at the size that content needs. Children added to a
// card already on screen would otherwise show only on the next turn, after the card took its size from
// none of them (an empty card over the window until something lays it out again).
void present(QFrame* card);

enum class TextStyle { headline, body, callout, caption };
// A plain-text label; callout and caption are drawn in the secondary colour.
QLabel* label(const QString& text, TextStyle style, QWidget* parent = nullptr);
QWidget* spinner(QWidget* parent = nullptr);

// The name (middle-truncated to the card's room), the count (when `total` ≥ 1), and the bytes line
// with bar and percentage when `totalBytes` ≥ 1, else a spinner.
void addProgressBlock(QVBoxLayout* column, int width, const std::string& currentName,
                      const QString& countText, std::int64_t total, std::int64_t transferredBytes,
                      std::optional<std::int64_t> totalBytes);

// "name — reason text": "empty" reads as the empty-file error, every other reason as the copy error.
QLabel* failureLine(const std::string& name, const std::string& reason);

// A row of buttons at the trailing edge; returns its layout for the caller's buttons.
QBoxLayout* addButtonRow(QVBoxLayout* column);
QPushButton* button(QBoxLayout* row, const char* key, const QString& objectName, bool isDefault = false);

// transferred ÷ total × 100, halves away from zero; 0 for a total below 1.
std::int64_t percent(std::int64_t transferred, std::int64_t total);

}  // namespace ShootingCardParts

}  // namespace kelmora
