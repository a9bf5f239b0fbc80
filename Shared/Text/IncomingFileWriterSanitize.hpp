#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// The name rules of received files: every name a phone proposes becomes one safe path component here
// before it meets the file system. Pure functions, thread-safe.
namespace IncomingFileWriterSanitize {

// The longest name a file or folder may get (bytes, as most Linux file systems allow).
inline constexpr std::size_t maxNameBytes = 255;

// The event subfolder a header asks for: none, a cleaned single folder name, or refused.
struct EventSubfolder {
  enum class Kind { none, folderName, rejected };
  Kind kind = Kind::none;
  std::string name;  // the cleaned name when kind is folderName

  static EventSubfolder none() { return {Kind::none, {}}; }
  static EventSubfolder folder(std::string name) { return {Kind::folderName, std::move(name)}; }
  static EventSubfolder rejected() { return {Kind::rejected, {}}; }
  friend bool operator==(const EventSubfolder&, const EventSubfolder&) = default;
};

// Makes the name one spelling (Unicode NFC, so two spellings of one name meet as one and the second is
// numbered); replaces each of / : \ ? % * | " < >, every control character (NUL included), every format
// character (bidirectional overrides and embeddings, zero-width characters: Unicode Cf), every blank
// filler (Hangul fillers, the blank Braille pattern: isBlankFiller), the line and paragraph separators
// and the look-alike slashes and backslashes (U+2215, U+2044, U+FF0F, U+29F8, U+2571, U+29F5, U+FE68,
// U+FF3C, U+2216 and their kin) by "_"; a name of white space and blank fillers only, an empty result,
// "." and ".." become "media.bin"; leading dots become "_", so a received file is never hidden; a name
// longer than maxNameBytes is shortened at a character boundary, keeping its extension. The result
// always is one safe path component. Reserved device names of other systems (CON, PRN, ...) are names
// like any other here, as for folders.
std::string sanitizeFileName(std::string_view name);

// Shortens `stem` (at a character boundary) so that stem + `tail` fits maxNameBytes. For numbered names:
// the tail is "-2.HEIC", "_001.jpg" and the like.
std::string fittingStem(std::string_view stem, std::string_view tail);

// True when `name` can only ever mean one folder directly inside another: not empty, not "." or "..",
// no "/" or "\", no NUL or other control character, at most maxNameBytes.
bool isSingleChildDirectoryName(std::string_view name);

// The header's subfolder: trimmed; blank (also when made only of blank fillers) gives none; a name that
// is not a single child is rejected; else it is made NFC, : ? % * | " < >, control and format
// characters, blank fillers, line and paragraph separators, the look-alike slashes and backslashes and
// leading dots become "_" and the cleaned name is the folder.
EventSubfolder eventSubfolder(const std::optional<std::string>& subfolder);

// True when `child`, made lexically normal, sits directly inside `parent` (also normalised).
bool isDirectChild(const std::filesystem::path& child, const std::filesystem::path& parent);

// The last extension of a name ("HEIC" of "A.HEIC"; "" for "A", ".profile" or "A.").
std::string pathExtension(std::string_view name);
// The name without its last extension.
std::string deletingPathExtension(std::string_view name);

}  // namespace IncomingFileWriterSanitize

}  // namespace kelmora
