#pragma once
// Facts of the iNES file format that hold for every reader of it.
#include <cstdint>

namespace Declaraciones {

constexpr int32_t Prg_Bank_Size = 16384;  // bytes in one program bank
constexpr int32_t Chr_Bank_Size = 8192;   // bytes in one pattern bank

}  // namespace Declaraciones
