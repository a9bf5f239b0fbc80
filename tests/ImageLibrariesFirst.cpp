// Starts the image libraries before the first test, on the main thread alone, as the application's main
// does: libvips' start writes the environment, and that races with every read of it on another thread
// (the camera drivers' libraries read it as they load on the camera queue). Started lazily, it crashed a
// test now and then whose first decode came while the camera browser's first poll was loading drivers.
#include <gtest/gtest.h>

#include "Platform/ImageIO/ImageReader.hpp"

namespace {

class ImageLibrariesFirst : public ::testing::Environment {
 public:
  void SetUp() override { kelmora::ImageReader::startLibraries(); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ImageLibrariesFirst);

}  // namespace
