#pragma once

#include <cerrno>

#include "tests/Support/FileSystem/ScopedFileFault.hpp"

namespace kelmora::test {

// A machine on which no Trash can take anything, for the lifetime of this object: making a Trash folder
// and writing in one are refused through the fault seam, for the home Trash (".../share/Trash") and a
// volume's (".Trash", ".Trash-$uid"), so a test running as root sees what a user without the right to
// make one sees. Use it where no Trash exists yet (an XdgSandbox, a fresh volume). A shooting's own
// "Trash" folder of versions is no such path and stays untouched.
class ScopedNoTrash {
 private:
  ScopedFileFault homeMade_{{FileOperation::mkdir, EACCES, "share/Trash"}};
  ScopedFileFault homeWritten_{{FileOperation::open, EACCES, "share/Trash"}};
  ScopedFileFault volumeMade_{{FileOperation::mkdir, EACCES, "/.Trash"}};
  ScopedFileFault volumeWritten_{{FileOperation::open, EACCES, "/.Trash"}};
};

}  // namespace kelmora::test
