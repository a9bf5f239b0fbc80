#pragma once

#include <filesystem>

namespace kelmora::test {

// The build tree the running test program belongs to: $KELMORA_BUILD_DIR when set, else the folder above
// the one holding the program (test programs live in <build>/tests).
std::filesystem::path buildDirectory();

}  // namespace kelmora::test
