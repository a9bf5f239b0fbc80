#include "Mac/Workspace/Views/ShootingWorkspaceKeyPress.hpp"

#include <QKeyEvent>

#include "Shared/Workspace/ShootingWorkspaceKeyTable.hpp"

namespace kelmora {

namespace {

// The key table carries the toolkit's key numbers without including the toolkit; they must be its own.
constexpr bool toolkitKeysMatch() {
  constexpr std::pair<std::uint16_t, int> expected[] = {
      {ShootingWorkspaceKeyTable::returnKey, Qt::Key_Return},
      {ShootingWorkspaceKeyTable::space, Qt::Key_Space},
      {ShootingWorkspaceKeyTable::deleteBackward, Qt::Key_Backspace},
      {ShootingWorkspaceKeyTable::escape, Qt::Key_Escape},
      {ShootingWorkspaceKeyTable::forwardDelete, Qt::Key_Delete},
      {ShootingWorkspaceKeyTable::leftArrow, Qt::Key_Left},
      {ShootingWorkspaceKeyTable::rightArrow, Qt::Key_Right},
      {ShootingWorkspaceKeyTable::downArrow, Qt::Key_Down},
      {ShootingWorkspaceKeyTable::upArrow, Qt::Key_Up},
  };
  for (const auto& [code, key] : expected)
    if (ShootingWorkspaceKeyTable::fromToolkitKey(key) != code) return false;
  return true;
}
static_assert(toolkitKeysMatch());

bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control) return false;
  return true;
}

}  // namespace

ShootingWorkspaceKeyPress ShootingWorkspaceKeyPress::from(const QKeyEvent& event) {
  ShootingWorkspaceKeyPress press;
  press.keyCode = ShootingWorkspaceKeyTable::resolve(event.nativeScanCode(), event.key());
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  press.shift = modifiers.testFlag(Qt::ShiftModifier);
  press.command = modifiers.testFlag(Qt::ControlModifier);
  press.control = modifiers.testFlag(Qt::MetaModifier);
  press.option = modifiers.testFlag(Qt::AltModifier);

  // With Ctrl the toolkit's text is a control character (Ctrl+A gives U+0001); the key then names the
  // character, as the typed characters ignoring modifiers would.
  QString text = event.text();
  if (!printable(text)) {
    const int key = event.key();
    const char32_t scalar = static_cast<char32_t>(key);
    text = key >= 0x20 && key < Qt::Key_Escape ? QString::fromUcs4(&scalar, 1) : QString();
  }
  press.characters = text.toLower().toStdString();
  return press;
}

}  // namespace kelmora
