// The JPEG side of the depth reader. Written later; until then a JPEG announces no depth.
#include "Platform/ImageIO/DepthFileReader.hpp"

namespace kelmora {

std::unique_ptr<DepthAuxiliarySource> openJpegDepthSource(const std::string&) {
  return nullptr;
}

}  // namespace kelmora
