#pragma once

// Internal to Platform/ImageIO: keeps libvips' vector code from corrupting liborc's code memory.

namespace kelmora::imageio {

// True when this process's calls of liborc's orc_program_compile and orc_program_free reach the
// serialising wrappers of VectorCodeLock.cpp (they stand in front of liborc's own functions by symbol
// order). When false, libvips must not compile vector code at all. Any thread.
bool vectorCodeIsSerialised();

}  // namespace kelmora::imageio
