/*
 * Two callbacks, which a LibRaw object is given before it is used, turn its data and memory errors
 * into entries of one shared logger.
 */
#include "Platform/ImageIO/LibRawMessages.hpp"

#include <string>

#include "Platform/Log/Logger.hpp"

namespace kelmora {
namespace {

// Built on the first call; C++ runs this initialisation once even if several threads report errors
// together.
const Logger& libRawLog() {
  static const Logger log("app.kelmora", "imageio.libraw");
  return log;
}

// A null name becomes an empty string, because constructing std::string from a null pointer is
// undefined.
std::string libRawFileText(const char* file) {
  return file != nullptr ? std::string(file) : std::string();
}

void onDataError(void*, const char* file, const int offset) {
  // LibRaw reports a read past the end as offset -1 and damaged data at the offset it stopped at.
  if (offset < 0) {
    libRawLog().error("RAW file ends early", {logPrivate("file", libRawFileText(file))});
  } else {
    libRawLog().error("RAW data damaged",
                      {logPrivate("file", libRawFileText(file)), logPublic("offset", offset)});
  }
}

void onMemoryError(void*, const char* file, const char* where) {
  libRawLog().error("RAW decode out of memory", {logPrivate("file", libRawFileText(file)),
                                                 logPublic("where", where != nullptr ? where : "")});
}

}  // namespace

// Both handlers are registered with a null context, which they ignore, so no per-decode object has
// to outlive `raw`.
void routeLibRawMessages(LibRaw& raw) {
  raw.set_dataerror_handler(&onDataError, nullptr);
  raw.set_memerror_handler(&onMemoryError, nullptr);
}

}  // namespace kelmora
