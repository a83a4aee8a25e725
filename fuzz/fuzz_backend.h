#pragma once
// A toolkit backend for the fuzz targets: message boxes are silent and the
// interpreter's stops end the current input instead of the process.
#include <chrono>
#include <functional>
#include <string>

#include "frontend/toolkit.h"

namespace Fuzz {

struct Program_Ended {};

class Backend final : public Toolkit::Backend {
public:
    std::function<void()> On_Do_Events;
    std::string Folder = "/tmp";
    std::string Tag = "SI";
    int Messages = 0;

    void Do_Events() override
    {
        if (On_Do_Events) On_Do_Events();
    }
    void Msg_Box(const std::string&, int, const std::string&) override { ++Messages; }
    [[noreturn]] void End() override { throw Program_Ended{}; }
    std::string App_Path() override { return Folder; }
    std::string Show_OpenROM() override { return Tag; }
    void Wait_Until(std::chrono::steady_clock::time_point) override { Do_Events(); }
};

// Aborts (a crash the fuzzer reports) when a machine invariant is broken.
void Check_Machine_Invariants();

// A fresh folder for the files a target writes on every input, removed when the
// process exits normally. It lies in memory (/dev/shm) where there is one:
// the settings file is synced to disk on every write, which would otherwise
// dominate the run time.
std::string Make_Scratch_Folder(const char* name);

}  // namespace Fuzz
