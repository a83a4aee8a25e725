#pragma once
// The settings file "kestrano.ini": a profile file whose section and key names
// match without regard to case.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ini_Declarations {

// Folder of the settings file; empty means the application folder.
inline std::string Settings_Folder;

// A value comes back whole up to 32,767 characters (a folder path is often longer
// than a line of text): the largest count the read's 16-bit check takes as one.
// A longer value comes back cut to that length.
constexpr size_t Value_Buffer_Size = 32768;

std::string Ini_Path();
std::string Ini_Read(const std::string& section, const std::string& key);
void Ini_Write(const std::string& section, const std::string& key, const std::string& value);
// Removes the temporary files that writes cut short by an earlier run left beside
// the settings file; the main window's start-up calls it before the first read.
void Remove_Leftovers();

}  // namespace Ini_Declarations
