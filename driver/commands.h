#pragma once
// Run control and the cartridge load command of the main window.
#include <string>

namespace Emu {

void Menu_File_Open_Click();   // "&Load..."
void Menu_Emu_Start_Click();   // "Start"
void Menu_Emu_Pause_Click();   // "Pause"
void Menu_Emu_Reset_Click();   // "&Reset"
[[noreturn]] void Menu_File_Exit_Click();  // "&Quit"

void Load_Rom();
void Clear_Screens();

// Puts the folder (with its final "/") and the name of a file given by path
// into the cartridge record, as the Load ROM window leaves them.
void Set_Rom_Path(const std::string& path);

// Loads a file given by path (command line, a dropped file) and starts it, as the
// load command does after the Load ROM window answered "SI".
void Load_File_And_Start(const std::string& path);
// Our own: loads the file as above but leaves it paused; Pause starts it.
void Load_File_Paused(const std::string& path);

}  // namespace Emu
