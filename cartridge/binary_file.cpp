#include "cartridge/binary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "core/letter_case.h"

namespace Declaraciones {

namespace {

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder == "/") return folder + name;
    return folder + "/" + name;
}

// Names in the folder (the current one when empty) that differ from the component
// only in letter case, in a fixed order so that a lookup always picks the same one.
std::vector<std::string> Case_Matches(const std::string& folder, const std::string& component)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name != component && Same_Letters(name, component)) names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Walks the components below an existing folder. The exact name is tried first; a
// name that differs only in case is taken when the rest of the path resolves under it.
std::optional<std::string> Resolve_Below(const std::string& folder, const std::vector<std::string>& parts,
                                         size_t index)
{
    if (index == parts.size()) return folder;
    const std::string exact = Join(folder, parts[index]);
    if (Exists(exact))
        if (auto found = Resolve_Below(exact, parts, index + 1)) return found;
    for (const std::string& name : Case_Matches(folder, parts[index]))
        if (auto found = Resolve_Below(Join(folder, name), parts, index + 1)) return found;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Resolve_Path(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;

    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            // A root folder handed over as "/\" gives an empty component; it names nothing.
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));

    const bool absolute = name.front() == '/' || name.front() == '\\';
    return Resolve_Below(absolute ? "/" : "", parts, 0);
}

Binary_File::Binary_File(Binary_File&& other) noexcept : Descriptor(std::exchange(other.Descriptor, -1)) {}

Binary_File& Binary_File::operator=(Binary_File&& other) noexcept
{
    if (this != &other) {
        Close_Binary_File(*this);
        Descriptor = std::exchange(other.Descriptor, -1);
    }
    return *this;
}

Binary_File::~Binary_File() { Close_Binary_File(*this); }

Binary_File Open_Binary_File(const std::string& name)
{
    const std::optional<std::string> path = Resolve_Path(name);
    if (!path) return Binary_File();
    // Non-blocking so that a named pipe does not hang the open; it is refused below.
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return Binary_File();
    Binary_File file(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return Binary_File();
    return file;
}

std::optional<size_t> Read_Block(const Binary_File& file, int64_t offset, void* buffer, size_t count)
{
    if (!file.Is_Open() || offset < 0) return std::nullopt;
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const auto at = static_cast<off_t>(offset + static_cast<int64_t>(done));
        const ssize_t got = ::pread(file.Descriptor, bytes + done, count - done, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void Close_Binary_File(Binary_File& file) noexcept
{
    if (file.Descriptor >= 0) ::close(file.Descriptor);
    file.Descriptor = -1;
}

}  // namespace Declaraciones
