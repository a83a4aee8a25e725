#pragma once
// Our own: which cartridge file is loaded, loading it again (the "Reload" entry and
// the file watch), and whether a file being written has been written to its end.
#include <functional>
#include <string>

namespace Emu {

// The file of the cartridge mapped last, by its name on disk; empty before the first.
inline std::string Loaded_Cartridge;
// Counts the cartridges mapped by loads, so that a caller can tell whether its load did.
inline long Cartridges_Mapped = 0;
// Called when a load has mapped a cartridge, before it starts (the window's recent
// files, title and file watch).
inline std::function<void()> On_Cartridge_Mapped;

// Load_Rom calls it once the cartridge is mapped.
void Note_Cartridge_Mapped();

// "Reload": the loaded cartridge's file read again and started, as after a load.
void Menu_Emu_Reload_Click();

// The file starts with the iNES signature and holds all the data its header
// announces; false for a file that is missing, short or still being written.
bool Cartridge_File_Complete(const std::string& path);

}  // namespace Emu
