#pragma once

#include "Shared/Shell/ByteCountFormatter.hpp"

// The one size formatter of the interface (file rows, history rows, transfer progress), so every size
// reads the same way. Any thread.
namespace kelmora::ByteDisplay {

// Created on first use, never changed afterwards.
const ByteCountFormatter& formatter();

}  // namespace kelmora::ByteDisplay
