#pragma once
// The settings file "kestrano.ini": a profile file whose section and key names
// match without regard to case.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ini_Declarations {

// Folder of the settings file; empty means the application folder.
inline std::string Settings_Folder;
// Our own: when set, nothing is written to the settings file (the command line's
// --no-save); reads still see the file as it is.
inline bool Settings_Read_Only = false;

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

// Where the settings file lives, given the program's folder and the per-user
// configuration folder. An installed program always keeps it in the configuration
// folder; a program run from its build tree or a portable folder keeps it beside
// itself while that folder may be written, else in the configuration folder.
// Empty means the program's folder.
struct Settings_Place {
    std::string Program_Folder;
    std::string Config_Folder;
    bool Installed = false;
};
std::string Choose_Settings_Folder(const Settings_Place& place);

}  // namespace Ini_Declarations
