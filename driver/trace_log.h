#pragma once
// The trace logger: one line for each instruction the emulation runs, in the runner's --trace format
// ("C000  A:00 X:00 Y:00 P:24 SP:FD CYC:7", then the label of the address when one is known), kept
// for a window (the last lines) and written to a file, each as chosen. Filters: a range of
// addresses the instruction must sit in, and a condition (driver/debugger.h's expressions) that
// must hold before it runs. Qt-free, so that the window and the tests share it.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/debugger.h"
#include "driver/emulation.h"

namespace Debug {

// The runner's trace line; `label` follows after two spaces when not empty.
std::string Trace_Text(const Emulation::Trace_Line& line, const std::string& label);

class Trace_Log {
public:
    Trace_Log() = default;
    ~Trace_Log();
    Trace_Log(const Trace_Log&) = delete;
    Trace_Log& operator=(const Trace_Log&) = delete;

    // Only instructions at first..last are logged (the whole space by default).
    void Set_Range(uint16_t first, uint16_t last);
    // Only instructions before which the condition holds; empty text: all. False with the error.
    bool Set_Condition(const std::string& text, std::string& error,
                       const std::function<std::optional<long>(std::string_view)>& name = {});
    // Names for the lines' addresses (nullptr: none), as `target` maps the banks (may be nullptr).
    void Set_Labels(const Labels* labels, Target* target);
    // The memory the condition reads (the processor's bus, without side effects).
    void Set_Memory(std::function<uint8_t(uint16_t)> peek) { peek_ = std::move(peek); }

    // Lines also go to this file (replacing it); false with the reason when it cannot be written.
    bool Open_File(const std::string& path, std::string& error);
    // Closes the file; false with the reason when its end could not be written.
    bool Close_File(std::string& error);
    bool Writing_File() const { return file_ != nullptr; }
    // Hands the lines written so far to the file (the program may end without closing it).
    void Flush();
    // Whether lines are kept for the window, and how many at most (the oldest go first).
    void Keep_Lines(bool keep, size_t most = 2000);

    // The instruction about to run: logged when it passes the filters.
    void Instruction(const Emulation::Trace_Line& line);
    // The lines kept since the last call, oldest first.
    std::vector<std::string> Take_Lines();
    long long Logged() const { return logged_; }

private:
    uint16_t first_ = 0, last_ = 0xFFFF;
    std::optional<Expression> condition_;
    const Labels* labels_ = nullptr;
    Target* target_ = nullptr;
    std::function<uint8_t(uint16_t)> peek_;
    std::FILE* file_ = nullptr;
    bool keep_ = false;
    size_t most_ = 2000;
    std::deque<std::string> kept_;
    long long logged_ = 0;
};

}  // namespace Debug
