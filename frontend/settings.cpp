#include "frontend/settings.h"

#include <unistd.h>

#include <filesystem>

#include "frontend/profile_file.h"
#include "frontend/toolkit.h"

namespace Ini_Declarations {

std::string Ini_Path() { return (Settings_Folder.empty() ? Toolkit::App_Path() : Settings_Folder) + "/kestrano.ini"; }

std::string Ini_Read(const std::string& section, const std::string& key)
{
    std::string buffer(Value_Buffer_Size, '\0');
    const auto count = static_cast<int16_t>(Profile_File::Get_Private_Profile_String(
        section, key, "", buffer.data(), static_cast<int32_t>(buffer.size()), Ini_Path()));
    if (count < 0) {
        Toolkit::MsgBox("Errr in INI File", Toolkit::vbOKOnly);
        Toolkit::End();
    }
    buffer.resize(static_cast<size_t>(count));
    return buffer;
}

void Ini_Write(const std::string& section, const std::string& key, const std::string& value)
{
    if (Settings_Read_Only) return;
    Profile_File::Write_Private_Profile_String(section, key, value, Ini_Path());
}

void Remove_Leftovers() { Profile_File::Remove_Leftover_Files(Ini_Path()); }

std::string Choose_Settings_Folder(const Settings_Place& place)
{
    std::error_code error;
    const bool writable_folder = std::filesystem::is_directory(place.Program_Folder, error) &&
                                 access(place.Program_Folder.c_str(), W_OK | X_OK) == 0;
    if (!place.Installed && writable_folder) return {};
    std::filesystem::create_directories(place.Config_Folder, error);
    return place.Config_Folder;
}

}  // namespace Ini_Declarations
