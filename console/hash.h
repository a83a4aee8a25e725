#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace Console {

// SHA-256 of data as 64 lower-case hexadecimal digits.
std::string Sha256_Hex(std::span<const uint8_t> data);

}  // namespace Console
