#pragma once
// Binary file reading for cartridge files. Paths may use "\" as a separator, and
// each component is matched without regard to case when the exact name is missing
// (an exact match wins), so MYROMS\GAME.NES opens MyRoms/Game.nes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Declaraciones {

// The existing path that the name stands for, or nothing.
std::optional<std::string> Resolve_Path(const std::string& name);

}  // namespace Declaraciones
