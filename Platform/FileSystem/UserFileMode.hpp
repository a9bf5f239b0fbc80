#pragma once

#include <sys/types.h>

#include <string_view>

namespace kelmora {

// The mode a new file of the user's gets: 0666 less the process's umask, as every other program the user
// runs makes its files. Files the user keeps (received photos, exports) get it, so the rest of the
// desktop can read them as usual; keys and private stores stay owner-only by their own explicit modes.
// The umask is read from /proc/self/status (reading it through umask(2) would change it for a moment
// under every other thread); 0644 when it cannot be read.
mode_t userFileMode();

// The same rule from the text of /proc/self/status, for tests.
mode_t userFileModeFromStatus(std::string_view status);

}  // namespace kelmora
