#pragma once
// The cartridges loaded last, most recent first, kept in the settings file under
// "Recent" as "file1" to "file10".
#include <string>
#include <vector>

namespace Emu {

constexpr size_t Max_Recent_Files = 10;

// As read at start-up and changed since; the settings file follows every change.
inline std::vector<std::string> Recent_Files;

void Read_Recent_Files();
// Puts the path first; an entry of the same path moves up, the eleventh drops off.
void Add_Recent_File(const std::string& path);
void Remove_Recent_File(const std::string& path);
void Clear_Recent_Files();

}  // namespace Emu
