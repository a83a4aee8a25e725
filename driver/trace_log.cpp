#include "driver/trace_log.h"

#include <cerrno>
#include <cstring>

namespace Debug {

std::string Trace_Text(const Emulation::Trace_Line& line, const std::string& label)
{
    char text[96];
    std::snprintf(text, sizeof text, "%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%lld", line.PC, line.A, line.X,
                  line.Y, line.P, line.S, line.Cycle);
    return label.empty() ? std::string(text) : std::string(text) + "  " + label;
}

Trace_Log::~Trace_Log()
{
    std::string ignored;
    Close_File(ignored);
}

void Trace_Log::Set_Range(uint16_t first, uint16_t last)
{
    first_ = first;
    last_ = last;
}

bool Trace_Log::Set_Condition(const std::string& text, std::string& error,
                              const std::function<std::optional<long>(std::string_view)>& name)
{
    if (text.find_first_not_of(" \t") == std::string::npos) {
        condition_.reset();
        return true;
    }
    std::optional<Expression> parsed = Expression::Parse(text, error, name);
    if (!parsed) return false;
    condition_ = std::move(parsed);
    return true;
}

void Trace_Log::Set_Labels(const Labels* labels, Target* target)
{
    labels_ = labels;
    target_ = target;
}

bool Trace_Log::Open_File(const std::string& path, std::string& error)
{
    if (!Close_File(error)) return false;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Trace_Log::Close_File(std::string& error)
{
    if (!file_) return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) error = std::string("the trace file could not be written whole: ") + std::strerror(errno);
    return closed;
}

void Trace_Log::Flush()
{
    if (file_) std::fflush(file_);
}

void Trace_Log::Keep_Lines(bool keep, size_t most)
{
    keep_ = keep;
    most_ = most == 0 ? 1 : most;
    if (!keep_) kept_.clear();
    while (kept_.size() > most_) kept_.pop_front();
}

void Trace_Log::Instruction(const Emulation::Trace_Line& line)
{
    if (line.PC < first_ || line.PC > last_) return;
    if (!file_ && !keep_) return;
    if (condition_) {
        const Registers r{line.PC, line.A, line.X, line.Y, line.P, line.S};
        const auto peek = [this](uint16_t at) -> uint8_t { return peek_ ? peek_(at) : 0; };
        if (!condition_->Evaluate(r, peek)) return;
    }
    const std::string text = Trace_Text(line, labels_ && !labels_->Empty() ? labels_->Name(line.PC, target_) : "");
    ++logged_;
    if (file_) {
        std::fputs(text.c_str(), file_);
        std::fputc('\n', file_);
    }
    if (keep_) {
        if (kept_.size() >= most_) kept_.pop_front();
        kept_.push_back(text);
    }
}

std::vector<std::string> Trace_Log::Take_Lines()
{
    std::vector<std::string> lines(std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
    kept_.clear();
    return lines;
}

}  // namespace Debug
