// Input: a flag byte, then a settings file and a sequence of writes (taken apart
// with libFuzzer's data provider, which takes numbers from the end). The main window's whole start-up runs on the file (every key it
// reads, the values it writes back, the removal of leftover temporary files),
// then the Load ROM window's read of the remembered folder, then the writes, each
// followed by a read that must give back what was written, then a second start.
// The file may be read-only (then it must come out byte for byte as it went in)
// or missing, and a leftover temporary file of an ended process may lie beside it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run_flags.h"
#include "frontend/main_form.h"
#include "frontend/settings.h"
#include "fuzz/fuzz_backend.h"

namespace {

Fuzz::Backend backend;
std::string folder;
std::string leftover;

struct Key {
    const char* Section;
    const char* Name;
    const char* Values[3];  // values the program itself writes or recognises
};

const Key Keys[] = {
    {"CPU", "Core", {"tamsk", "orbel", "Tamsk"}},
    {"Video", "palette", {"kestrano", "lcd", "bw"}},
    {"Video", "masks", {"on", "off", "On"}},
    {"General", "Frameskip", {"0", "25", "-3"}},
    {"General", "lastdir", {"/home/someone/roms", "", " /with blanks "}},
    {"Video", "speedlimit", {"on", "off", ""}},
    {"Video", "scale", {"1", "3", "9"}},
    {"general", "LASTDIR", {"\"quoted\"", "a=b", ";x"}},
    {"Fuzz", "New Key", {"value", "[x]", "\t"}},
};

std::string File_Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool One_Line(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

void Start_Up()
{
    Emu::Form_Load();
    if (Emu::Cycles_Per_Line != 40 && Emu::Cycles_Per_Line != 100) std::abort();
    if (Emu::Core_Setting != "tamsk" && Emu::Core_Setting != "orbel") std::abort();
    if (Ini_Declarations::Ini_Read("General", "Lastdir").size() >= Ini_Declarations::Value_Buffer_Size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = Fuzz::Make_Scratch_Folder("startup");
    backend.Folder = folder;
    Toolkit::Install(&backend);
    Ini_Declarations::Settings_Folder = folder;
    // A process that has ended: its temporary files are leftovers.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    leftover = folder + "/kestrano.ini.new-" + std::to_string(child) + "-0";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    FuzzedDataProvider input(data + 1, size - 1);
    const bool read_only = flags & 1;
    const bool with_leftover = flags & 2;
    const bool without_file = flags & 4;
    struct Write {
        const Key* Where;
        std::string Value;
    };
    std::vector<Write> writes(input.ConsumeIntegralInRange<size_t>(0, 12));
    for (Write& write : writes) {
        write.Where = &Keys[input.ConsumeIntegralInRange<size_t>(0, std::size(Keys) - 1)];
        const int choice = input.ConsumeIntegralInRange(0, 3);
        write.Value = choice < 3 ? write.Where->Values[choice] : input.ConsumeRandomLengthString(8192);
    }
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string path = Ini_Declarations::Ini_Path();
    ::unlink(path.c_str());
    ::unlink(leftover.c_str());
    if (!without_file) {
        std::ofstream(path, std::ios::binary) << text;
        if (read_only && ::chmod(path.c_str(), 0444) != 0) std::abort();
    }
    if (with_leftover) std::ofstream(leftover) << "[CPU]\nCore=orbel\n";
    const std::string before = File_Text(path);

    try {
        Start_Up();
        if (with_leftover && ::access(leftover.c_str(), F_OK) == 0) std::abort();
        const bool stored = !read_only || without_file;
        if (stored && Ini_Declarations::Ini_Read("CPU", "Core") != Emu::Core_Setting) std::abort();
        for (const Write& write : writes) {
            Ini_Declarations::Ini_Write(write.Where->Section, write.Where->Name, write.Value);
            const std::string back = Ini_Declarations::Ini_Read(write.Where->Section, write.Where->Name);
            if (stored && One_Line(write.Value) &&
                back != write.Value.substr(0, Ini_Declarations::Value_Buffer_Size - 1))
                std::abort();
        }
        Start_Up();
    } catch (const Fuzz::Program_Ended&) {
        std::abort();  // a readable file never ends the program
    }
    if (read_only && !without_file && File_Text(path) != before) std::abort();
    return 0;
}
