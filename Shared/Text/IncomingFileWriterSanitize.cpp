#include "Shared/Text/IncomingFileWriterSanitize.hpp"

#include <algorithm>
#include <iterator>

#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::IncomingFileWriterSanitize {

namespace {

constexpr std::string_view kEmptyName = "media.bin";

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool isForbiddenInFileName(char c) {
  switch (c) {
    case '/':
    case ':':
    case '\\':
    case '?':
    case '%':
    case '*':
    case '|':
    case '"':
    case '<':
    case '>':
      return true;
    default:
      return isControl(static_cast<unsigned char>(c));
  }
}

bool isForbiddenInFolderName(char c) {
  switch (c) {
    case ':':
    case '?':
    case '%':
    case '*':
    case '|':
    case '"':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

// Text that is not UTF-8 would make every later history save fail to encode: such bytes become "_".
std::string validUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '_';
  }
  return out;
}

// Characters that would make a name read as something else: line and paragraph separators draw it on
// two lines, and these slashes and backslashes make one name read as "a / b.jpg" or "a\\b.jpg". Each is
// one valid UTF-8 sequence, so a plain search in valid UTF-8 finds only whole characters.
constexpr std::string_view kMisleading[] = {
    "\u2028",  // LINE SEPARATOR
    "\u2029",  // PARAGRAPH SEPARATOR
    "\u2215",  // DIVISION SLASH
    "\u2044",  // FRACTION SLASH
    "\uFF0F",  // FULLWIDTH SOLIDUS
    "\u29F8",  // BIG SOLIDUS
    "\u2571",  // BOX DRAWINGS LIGHT DIAGONAL UPPER RIGHT TO LOWER LEFT
    "\u27CB",  // MATHEMATICAL RISING DIAGONAL
    "\u1735",  // PHILIPPINE SINGLE PUNCTUATION
    "\u29F9",  // BIG REVERSE SOLIDUS
    "\u29F5",  // REVERSE SOLIDUS OPERATOR
    "\uFE68",  // SMALL REVERSE SOLIDUS
    "\uFF3C",  // FULLWIDTH REVERSE SOLIDUS
    "\u2216",  // SET MINUS
    "\u2572",  // BOX DRAWINGS LIGHT DIAGONAL UPPER LEFT TO LOWER RIGHT
    "\u27CD",  // MATHEMATICAL FALLING DIAGONAL
};

// The text of a name as a phone sent it, made one spelling (NFC: a composed and a decomposed "é" are
// one name, so the second file gets the numbered form instead of a twin that looks the same), with
// control, format, blank-filler and misleading characters as "_".
std::string cleanedText(std::string_view name) {
  const std::string text =
      replacingBlankFillers(replacingControlAndFormatCharacters(normalizedNFC(validUtf8(name)), "_"), "_");
  std::string out;
  out.reserve(text.size());
  for (std::string_view rest = text; !rest.empty();) {
    const auto misleading =
        std::find_if(std::begin(kMisleading), std::end(kMisleading),
                     [&](std::string_view character) { return rest.starts_with(character); });
    if (misleading != std::end(kMisleading)) {
      out.push_back('_');
      rest.remove_prefix(misleading->size());
    } else {
      out.push_back(rest.front());
      rest.remove_prefix(1);
    }
  }
  return out;
}

// A name a file manager hides: the user would never see the file.
void unhide(std::string& name) {
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
}

}  // namespace

std::string pathExtension(std::string_view name) {
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name) {
  const std::string ext = pathExtension(name);
  if (ext.empty()) return std::string(name);
  return std::string(name.substr(0, name.size() - ext.size() - 1));
}

std::string fittingStem(std::string_view stem, std::string_view tail) {
  if (stem.size() + tail.size() <= maxNameBytes) return std::string(stem);
  const std::size_t room = tail.size() >= maxNameBytes ? 0 : maxNameBytes - tail.size();
  return std::string(prefixUtf8Bytes(stem, room));
}

std::string sanitizeFileName(std::string_view name) {
  // A name of blanks alone, or of characters that draw as blanks (a Hangul filler, the blank Braille
  // pattern), would show as an empty row.
  if (trimmingVisiblyBlank(normalizedNFC(validUtf8(name))).empty()) return std::string(kEmptyName);
  // Format characters (a right-to-left override turns "\u202Egpj.exe" into what reads "exe.jpg") go like
  // control characters, so a name cannot show another kind than the file has.
  std::string out = cleanedText(name);
  for (char& c : out) {
    if (isForbiddenInFileName(c)) c = '_';
  }
  if (out.empty() || out == "." || out == "..") return std::string(kEmptyName);
  unhide(out);
  if (out.size() > maxNameBytes) {
    const std::string ext = pathExtension(out);
    if (!ext.empty() && ext.size() < 32) {
      out = fittingStem(deletingPathExtension(out), "." + ext) + "." + ext;
    } else {
      out = std::string(prefixUtf8Bytes(out, maxNameBytes));
    }
    if (out.empty() || out == "." || out == "..") return std::string(kEmptyName);
  }
  return out;
}

bool isSingleChildDirectoryName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > maxNameBytes) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || isControl(static_cast<unsigned char>(c))) return false;
  }
  return isValidUtf8(name);
}

EventSubfolder eventSubfolder(const std::optional<std::string>& subfolder) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(subfolder.value_or(""));
  // A name that draws as nothing is as blank as one of spaces: the files go into the folder itself.
  if (trimmingVisiblyBlank(trimmed).empty()) return EventSubfolder::none();
  if (!isSingleChildDirectoryName(trimmed)) return EventSubfolder::rejected();
  std::string cleaned = cleanedText(trimmed);
  for (char& c : cleaned) {
    if (isForbiddenInFolderName(c)) c = '_';
  }
  unhide(cleaned);  // a hidden folder would hide every file in it
  if (!isSingleChildDirectoryName(cleaned)) return EventSubfolder::rejected();
  return EventSubfolder::folder(std::move(cleaned));
}

bool isDirectChild(const std::filesystem::path& child, const std::filesystem::path& parent) {
  auto normal = [](const std::filesystem::path& p) {
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text);
  };
  const auto c = normal(child);
  const auto p = normal(parent);
  if (c == p) return false;
  return c.parent_path() == p;
}

}  // namespace kelmora::IncomingFileWriterSanitize
