#pragma once
// The destination prompt of a conversion run: a folder dialog for one folder (new folders allowed), with
// a "beside the originals" checkbox when the list holds only files from disk.

#include <filesystem>
#include <optional>

#include "Mac/Conversion/ImageConvertExportDestinationPrompt.hpp"

class QCheckBox;
class QFileDialog;
class QWidget;

namespace kelmora {

namespace ImageConvertFolderPicker {

// The dialog, not yet shown; its checkbox (object name "besideOriginal") exists only when allowed.
QFileDialog* makeDialog(QWidget* parent, const std::filesystem::path& startingAt, bool allowsBesideOriginal,
                        bool besideOriginalInitially);
// The answer of a dialog that was accepted: beside the originals when the checkbox is on, else the
// folder chosen; nothing when it gives no folder.
std::optional<ImageConvertExportDestinationPrompt::Choice> choiceOf(QFileDialog& dialog);

// Runs the dialog modally; nothing when the user cancels.
std::optional<ImageConvertExportDestinationPrompt::Choice> confirmExportDestination(
    QWidget* parent, const std::filesystem::path& startingAt, bool allowsBesideOriginal,
    bool besideOriginalInitially);

}  // namespace ImageConvertFolderPicker

}  // namespace kelmora
