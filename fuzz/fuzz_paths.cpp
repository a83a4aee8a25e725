// Input: a flag byte, then a file name. The name is resolved against a small
// folder tree made once per process, with case variants, a file and a folder of
// one name in different cases, names holding "\", links that loop (d and D point
// at their own folder), a link cycle, a dangling link and a link upwards.
// Flag bits: 0 the name is taken relative to the tree (else from the tree's
// absolute path), 1 upper case as the Load ROM window hands names over, 2 every
// "/" written as "\".
//
// Every resolution must end (the run's -timeout catches one that does not), agree
// with itself, name something that exists, name the very file the literal path
// names wherever that exists, and open only what it resolves to.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cartridge/binary_file.h"
#include "cartridge/cartridge.h"
#include "fuzz/fuzz_backend.h"

namespace fs = std::filesystem;

namespace {

Fuzz::Backend backend;
std::string root;
int root_folder = -1;
int home_folder = -1;

// Relative names are taken from the tree; the fuzzer itself reads and writes its
// corpus relative to the folder it was started in, so that is put back after each input.
struct In_Tree {
    In_Tree()
    {
        if (::fchdir(root_folder) != 0) std::abort();
    }
    ~In_Tree()
    {
        if (::fchdir(home_folder) != 0) std::abort();
    }
    In_Tree(const In_Tree&) = delete;
    In_Tree& operator=(const In_Tree&) = delete;
};

void Make_File(const fs::path& path, uint8_t mapper)
{
    const char header[16] = {'N', 'E', 'S', 0x1A, 0, 0, static_cast<char>(mapper << 4)};
    std::ofstream(path, std::ios::binary).write(header, sizeof header);
}

void Make_Tree()
{
    const fs::path top = root;
    fs::create_directories(top / "Roms" / "Sub");
    fs::create_directories(top / "roms");
    fs::create_directories(top / "MiXeD" / "deeper" / "DEEPEST");
    fs::create_directories(top / "a");
    fs::create_directories(top / "c\\d");
    Make_File(top / "Roms" / "Game.nes", 1);
    Make_File(top / "Roms" / "GAME.nes", 2);
    Make_File(top / "Roms" / "Sub" / "deep.NES", 3);
    Make_File(top / "roms" / "other.nes", 4);
    Make_File(top / "ROMS", 5);  // a file named like the two folders
    Make_File(top / "a" / "b.nes", 6);
    Make_File(top / "a\\b.nes", 7);
    Make_File(top / "c\\d" / "e.nes", 8);
    Make_File(top / "x.nes", 9);
    Make_File(top / "MiXeD" / "deeper" / "DEEPEST" / "End.Nes", 10);
    Make_File(top / (std::string(200, 'L') + ".nes"), 11);
    fs::create_directory_symlink(".", top / "d");
    fs::create_directory_symlink(".", top / "D");
    fs::create_directory_symlink("..", top / "MiXeD" / "up");
    fs::create_symlink("loop2", top / "loop1");
    fs::create_symlink("loop1", top / "loop2");
    fs::create_symlink("nowhere", top / "dangling");
    fs::create_symlink("Roms/Game.nes", top / "link.nes");
}

bool Same_File(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opening is kept inside the tree: a name may climb out of it with "..", and the
// files elsewhere (devices among them) are not to be opened by a fuzzer.
bool Inside_Tree(const std::string& path)
{
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return false;
    const std::string resolved = real;
    return resolved.compare(0, root.size(), root) == 0 &&
           (resolved.size() == root.size() || resolved[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char real[PATH_MAX];
    const std::string scratch = Fuzz::Make_Scratch_Folder("paths");
    if (!::realpath(scratch.c_str(), real)) std::abort();
    root = real;
    Make_Tree();
    root_folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    home_folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_folder < 0 || home_folder < 0) std::abort();
    backend.Folder = root;
    Toolkit::Install(&backend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const uint8_t flags = data[0];
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : name) {
        if ((flags & 2) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((flags & 4) && c == '/') c = '\\';
    }
    if (!(flags & 1)) name = root + ((flags & 4) ? "\\" : "/") + name;
    const In_Tree in_tree;

    const std::optional<std::string> resolved = Declaraciones::Resolve_Path(name);
    if (Declaraciones::Resolve_Path(name) != resolved) std::abort();

    struct stat literal {};
    const bool literal_exists = name.find('\0') == std::string::npos && ::stat(name.c_str(), &literal) == 0;
    if (resolved && resolved->size() < PATH_MAX) {
        struct stat found {};
        if (::stat(resolved->c_str(), &found) != 0) {
            // Only a path whose links the system itself will not follow so far.
            if (errno != ELOOP) std::abort();
        } else if (literal_exists && Same_File(found, literal) == false &&
                   name.find('\\') == std::string::npos) {
            std::abort();  // the exact entry at every level must win
        }
    }

    if (resolved && resolved->size() < PATH_MAX && Inside_Tree(*resolved)) {
        Declaraciones::Binary_File file = Declaraciones::Open_Binary_File(name);
        struct stat found {};
        if (file.Is_Open() && (::stat(resolved->c_str(), &found) != 0 || !S_ISREG(found.st_mode))) std::abort();

        // The same name split as the Load ROM window leaves it, folder and file.
        const size_t split = name.find_last_of("/\\");
        Declaraciones::Rom_Folder = split == std::string::npos ? "" : name.substr(0, split + 1);
        Declaraciones::Rom_File_Name = split == std::string::npos ? name : name.substr(split + 1);
        Declaraciones::Rom_Chosen_Entry = {};
        const int16_t read = Declaraciones::Read_Rom_File(0);
        if (read != 0 && !file.Is_Open()) std::abort();
    }
    return 0;
}
