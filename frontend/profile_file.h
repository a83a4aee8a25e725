#pragma once
// Profile files: "[Section]" lines open sections, "Key=Value" lines give values.
// Section and key names match without regard to (ASCII) case; whitespace around
// names and values is dropped, a value in double quotes loses the quotes, and
// lines starting with ';' are comments. Only the first section of a name counts.
#include <cstdint>
#include <string>

namespace Profile_File {

// Copies the value of key in section, or default_value when the file, the
// section or the key is missing, into buffer: at most size - 1 characters and a
// terminating NUL. Returns the number of characters placed before the NUL.
int32_t Get_Private_Profile_String(const std::string& section, const std::string& key,
                                   const std::string& default_value, char* buffer, int32_t size,
                                   const std::string& path);

// Stores value under section and key, creating the file, the section and the key
// as needed; an existing value is replaced in place and every other line of the
// file is kept byte for byte. The file is replaced as a whole (a new file beside
// it is renamed over it), so it holds either the old or the new contents.
// Returns false when nothing was stored: the folder is not writable, the value
// cannot be held on one line, the existing file cannot be read (writing then
// would lose its other lines) or may not be written (it is left untouched, also
// when its folder is writable).
bool Write_Private_Profile_String(const std::string& section, const std::string& key, const std::string& value,
                                  const std::string& path);

// Removes what writes that were cut short (a process killed during one) left
// beside the file: files named "<file>.new-<process id>-<count>", when they are
// plain files of this user's and the process that wrote them is gone. Answers how
// many it removed. Call it while no write is under way.
int Remove_Leftover_Files(const std::string& path);

}  // namespace Profile_File
