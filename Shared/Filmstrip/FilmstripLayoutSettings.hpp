#pragma once

namespace kelmora {

// The preferred columns of the leading filmstrip: the stored preference ("shooting.filmstrip.columns",
// read and written by the filmstrip pane through its user defaults) and the rule that turns it into a
// column count. The placement and the sizes of the strip are settings of the workspace window.
struct FilmstripLayoutSettings {
  static constexpr long long defaultColumnsPreference = 2;

  // Above 1 means two columns, any other value one.
  static int preferredColumns(long long preference) { return preference > 1 ? 2 : 1; }
};

}  // namespace kelmora
