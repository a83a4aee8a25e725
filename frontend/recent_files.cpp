#include "frontend/recent_files.h"

#include <algorithm>

#include "frontend/settings.h"

namespace Emu {

namespace {

std::string Key(size_t index)
{
    return "file" + std::to_string(index + 1);
}

// The list, and an empty value in every slot behind it that still holds a path.
void Store()
{
    for (size_t i = 0; i < Max_Recent_Files; ++i) {
        if (i < Recent_Files.size())
            Ini_Declarations::Ini_Write("Recent", Key(i), Recent_Files[i]);
        else if (!Ini_Declarations::Ini_Read("Recent", Key(i)).empty())
            Ini_Declarations::Ini_Write("Recent", Key(i), "");
    }
}

}  // namespace

void Read_Recent_Files()
{
    Recent_Files.clear();
    for (size_t i = 0; i < Max_Recent_Files; ++i) {
        const std::string path = Ini_Declarations::Ini_Read("Recent", Key(i));
        if (!path.empty() && std::find(Recent_Files.begin(), Recent_Files.end(), path) == Recent_Files.end())
            Recent_Files.push_back(path);
    }
}

void Add_Recent_File(const std::string& path)
{
    if (path.empty() || path.find('\n') != std::string::npos) return;
    if (!Recent_Files.empty() && Recent_Files.front() == path) return;
    std::erase(Recent_Files, path);
    Recent_Files.insert(Recent_Files.begin(), path);
    if (Recent_Files.size() > Max_Recent_Files) Recent_Files.resize(Max_Recent_Files);
    Store();
}

void Remove_Recent_File(const std::string& path)
{
    if (std::erase(Recent_Files, path) > 0) Store();
}

void Clear_Recent_Files()
{
    const bool had_any = !Recent_Files.empty();
    Recent_Files.clear();
    if (had_any) Store();
}

}  // namespace Emu
