#pragma once
// The settings file "kestrano.ini": a profile file whose section and key names
// match without regard to case.
#include <cstdint>
#include <string>

namespace Ini_Declarations {

// Folder of the settings file; empty means the application folder.
inline std::string Settings_Folder;

std::string Ini_Path();
std::string Ini_Read(const std::string& section, const std::string& key);
void Ini_Write(const std::string& section, const std::string& key, const std::string& value);

}  // namespace Ini_Declarations
