#pragma once
// Save states of the running cartridge: the snapshot, a preview and a description in a state file.
#include <cstdint>
#include <string>
#include <vector>

namespace Saved_State {

// The cartridge as loaded: SHA-256 of its 16-byte header and the data the header announces (for a
// file of exactly that size, the file's own SHA-256).
std::string Cartridge_Sha256();

// The whole state as the bytes of a state file.
std::vector<uint8_t> Encode_Current();
// Checks bytes completely (format, checksum, mode, cartridge, every value) and only then restores the
// machine, and puts the cheats it was made with in force (exactly those; see Cheats::Put_In_Force);
// false with a reason and nothing changed otherwise.
bool Apply(const std::vector<uint8_t>& file, std::string& reason);

bool Save(const std::string& path, std::string& reason);
bool Load(const std::string& path, std::string& reason);

}  // namespace Saved_State
