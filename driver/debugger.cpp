#include "driver/debugger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/cpu.h"

namespace Debug {

// ---- The full console as a target ----

namespace {

// Program ROM is found in windows of 4 KiB, the smallest bank the supported boards switch.
constexpr int Window = 0x1000;
constexpr int Windows = 8;  // $8000-$FFFF

class Console_Machine_Target final : public Target {
public:
    explicit Console_Machine_Target(std::function<Console::Machine*()> machine) : machine_(std::move(machine)) {}

    bool Ready() const override { return machine_() != nullptr; }
    Registers Get_Registers() const override
    {
        const Console::Machine* m = machine_();
        if (!m) return {};
        const Console::Cpu_Registers& r = m->Registers();
        return {r.pc, r.a, r.x, r.y, r.p, r.s};
    }
    void Set_Registers(const Registers& registers) override
    {
        Console::Machine* m = machine_();
        if (!m) return;
        Console::Cpu_Registers& r = m->Edit_Registers();
        r.pc = registers.PC;
        r.a = registers.A;
        r.x = registers.X;
        r.y = registers.Y;
        r.s = registers.S;
        // The chip keeps bit 5 set and B clear.
        r.p = static_cast<uint8_t>((registers.P | Console::Cpu_Flag::U) & ~Console::Cpu_Flag::B);
    }
    uint8_t Peek(uint16_t address) const override
    {
        const Console::Machine* m = machine_();
        return m ? m->Peek(address) : 0;
    }
    void Attach(Console::Debug_Hook* hook) override
    {
        attached_ = hook;
        if (Console::Machine* m = machine_()) m->Attach_Debugger(hook);
    }
    bool Run_Frame() override
    {
        Console::Machine* m = machine_();
        if (!m) return true;
        m->Run_Frame();
        return !m->Stopped();
    }
    void Beam(int& line, int& dot) override
    {
        line = dot = 0;
        if (Console::Machine* m = machine_()) m->Beam(line, dot);
    }
    uint64_t Frame() const override
    {
        const Console::Machine* m = machine_();
        return m ? m->Frames() : 0;
    }
    uint64_t Cycle() const override
    {
        const Console::Machine* m = machine_();
        return m ? m->Cycles() : 0;
    }
    long Prg_Offset(uint16_t address) override
    {
        Console::Machine* m = machine_();
        if (!m || address < 0x8000) return -1;
        const std::vector<uint8_t>& prg = m->Program_Rom();
        if (m != cached_machine_ || m->Board_Writes() != cached_writes_) {
            cached_machine_ = m;
            cached_writes_ = m->Board_Writes();
            std::fill(std::begin(window_offset_), std::end(window_offset_), -2);
        }
        const int window = (address - 0x8000) / Window;
        if (window_offset_[window] == -2) window_offset_[window] = Find_Window(*m, prg, window);
        if (window_offset_[window] < 0) return -1;
        return window_offset_[window] + (address & (Window - 1));
    }

private:
    static long Find_Window(const Console::Machine& m, const std::vector<uint8_t>& prg, int window)
    {
        uint8_t seen[Window];
        const uint16_t base = static_cast<uint16_t>(0x8000 + window * Window);
        for (int i = 0; i < Window; ++i) seen[i] = m.Peek(static_cast<uint16_t>(base + i));
        // A bank repeated in the ROM is named by its first copy.
        for (size_t offset = 0; offset + Window <= prg.size(); offset += Window)
            if (std::memcmp(&prg[offset], seen, Window) == 0) return static_cast<long>(offset);
        return -1;
    }

    std::function<Console::Machine*()> machine_;
    const Console::Machine* cached_machine_ = nullptr;
    uint64_t cached_writes_ = 0;
    long window_offset_[Windows] = {-2, -2, -2, -2, -2, -2, -2, -2};
};

}  // namespace

std::unique_ptr<Target> Console_Target(std::function<Console::Machine*()> machine)
{
    return std::make_unique<Console_Machine_Target>(std::move(machine));
}

// ---- Conditions ----

class Parser {
public:
    Parser(std::string_view text, Expression& out, const std::function<std::optional<long>(std::string_view)>& name)
        : text_(text), out_(out), name_(name)
    {
    }

    bool Run(std::string& error)
    {
        out_.root_ = Or();
        Skip();
        if (error_.empty() && at_ != text_.size()) error_ = "unexpected '" + std::string(1, text_[at_]) + "'";
        error = error_;
        return error_.empty();
    }

private:
    int Make(char op, long value, int left = -1, int right = -1)
    {
        out_.nodes_.push_back({op, value, left, right});
        return static_cast<int>(out_.nodes_.size()) - 1;
    }
    void Skip()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(std::string_view token)
    {
        Skip();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }
    void Fail(const std::string& message)
    {
        if (error_.empty()) error_ = message;
    }

    int Or()
    {
        int left = And();
        while (error_.empty() && Take("||")) left = Make('o', 0, left, And());
        return left;
    }
    int And()
    {
        int left = Compare();
        while (error_.empty() && Take("&&")) left = Make('a', 0, left, Compare());
        return left;
    }
    int Compare()
    {
        const int left = Bits();
        // Two-character operators first, so that "<=" is not "<" and "=".
        static constexpr std::pair<std::string_view, char> operators[] = {
            {"==", 'e'}, {"!=", 'N'}, {"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}};
        for (const auto& [token, op] : operators)
            if (Take(token)) return Make(op, 0, left, Bits());
        return left;
    }
    int Bits()
    {
        int left = Sum();
        while (error_.empty()) {
            Skip();
            // "||" and "&&" belong to the levels above.
            if (at_ + 1 < text_.size() && (text_.substr(at_, 2) == "||" || text_.substr(at_, 2) == "&&")) break;
            if (Take("|"))
                left = Make('|', 0, left, Sum());
            else if (Take("^"))
                left = Make('^', 0, left, Sum());
            else if (Take("&"))
                left = Make('&', 0, left, Sum());
            else
                break;
        }
        return left;
    }
    int Sum()
    {
        int left = Product();
        while (error_.empty()) {
            if (Take("+"))
                left = Make('+', 0, left, Product());
            else if (Take("-"))
                left = Make('-', 0, left, Product());
            else
                break;
        }
        return left;
    }
    int Product()
    {
        int left = Unary();
        while (error_.empty() && Take("*")) left = Make('*', 0, left, Unary());
        return left;
    }
    int Unary()
    {
        Skip();
        if (at_ + 1 < text_.size() && text_.substr(at_, 2) == "!=") return Primary();
        if (Take("!")) return Make('!', 0, Unary());
        if (Take("-")) return Make('m', 0, Unary());
        if (Take("~")) return Make('~', 0, Unary());
        return Primary();
    }
    int Primary()
    {
        Skip();
        if (at_ >= text_.size()) {
            Fail("the expression ends too early");
            return Make('n', 0);
        }
        if (Take("(")) {
            const int inner = Or();
            if (!Take(")")) Fail("')' missing");
            return inner;
        }
        if (Take("[")) {
            const int inner = Or();
            if (!Take("]")) Fail("']' missing");
            return Make('[', 0, inner);
        }
        if (Take("{")) {
            const int inner = Or();
            if (!Take("}")) Fail("'}' missing");
            return Make('{', 0, inner);
        }
        const char c = text_[at_];
        int base = 10;
        if (c == '$') {
            base = 16;
            ++at_;
        } else if (c == '%') {
            base = 2;
            ++at_;
        } else if (text_.substr(at_, 2) == "0x" || text_.substr(at_, 2) == "0X") {
            base = 16;
            at_ += 2;
        }
        if (base != 10 || std::isdigit(static_cast<unsigned char>(c))) {
            long value = 0;
            size_t digits = 0;
            while (at_ < text_.size()) {
                const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_])));
                const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                  : (d >= 'a' && d <= 'f')                   ? d - 'a' + 10
                                                                              : 99;
                if (digit >= base) break;
                value = value * base + digit;
                if (value > 0xFFFFFFFFL) {
                    Fail("number too large");
                    break;
                }
                ++at_;
                ++digits;
            }
            if (digits == 0) Fail("a number has no digits");
            return Make('n', value);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '.') {
            const size_t start = at_;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                          text_[at_] == '@' || text_[at_] == '.' || text_[at_] == ':'))
                ++at_;
            const std::string_view word = text_.substr(start, at_ - start);
            std::string upper(word);
            for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
            if (upper == "A" || upper == "X" || upper == "Y" || upper == "P" || upper == "S") return Make('r', upper[0]);
            if (upper == "SP") return Make('r', 'S');
            if (upper == "PC") return Make('r', 'C');
            static constexpr std::pair<char, uint8_t> flags[] = {{'C', Console::Cpu_Flag::C}, {'Z', Console::Cpu_Flag::Z},
                                                                 {'I', Console::Cpu_Flag::I}, {'D', Console::Cpu_Flag::D},
                                                                 {'V', Console::Cpu_Flag::V}, {'N', Console::Cpu_Flag::N}};
            if (upper.size() == 1)
                for (const auto& [letter, bit] : flags)
                    if (upper[0] == letter) return Make('f', bit);
            if (name_)
                if (const std::optional<long> value = name_(word)) return Make('n', *value);
            Fail("unknown name '" + std::string(word) + "'");
            return Make('n', 0);
        }
        Fail("unexpected '" + std::string(1, c) + "'");
        return Make('n', 0);
    }

    std::string_view text_;
    size_t at_ = 0;
    Expression& out_;
    const std::function<std::optional<long>(std::string_view)>& name_;
    std::string error_;
};

std::optional<Expression> Expression::Parse(std::string_view text, std::string& error,
                                            const std::function<std::optional<long>(std::string_view)>& name)
{
    Expression expression;
    Parser parser(text, expression, name);
    if (!parser.Run(error)) return std::nullopt;
    if (expression.nodes_.size() > Max_Nodes) {
        error = "the expression is too long";
        return std::nullopt;
    }
    expression.Flatten(expression.root_);
    return expression;
}

void Expression::Flatten(int index)
{
    const Node& node = nodes_[static_cast<size_t>(index)];
    if (node.Left >= 0) Flatten(node.Left);
    if (node.Right >= 0) Flatten(node.Right);
    code_.push_back(node);
}

// ---- The disassembly ----

namespace {

enum class Mode { Implied, Accumulator, Immediate, Zero_Page, Zero_Page_X, Zero_Page_Y, Absolute, Absolute_X,
                  Absolute_Y, Indirect, Indirect_X, Indirect_Y, Relative };

// The addressing mode from the opcode's bit fields aaabbbcc, as the chip decodes them.
Mode Mode_Of(uint8_t opcode)
{
    const int a = opcode >> 5, b = (opcode >> 2) & 7, c = opcode & 3;
    // Columns 1 and 3 (cc = 01, 11): the group-one modes; STX/LDX/SAX/LAX index with Y.
    static constexpr Mode group_one[8] = {Mode::Indirect_X, Mode::Zero_Page, Mode::Immediate, Mode::Absolute,
                                          Mode::Indirect_Y, Mode::Zero_Page_X, Mode::Absolute_Y, Mode::Absolute_X};
    const bool y_indexed = a == 4 || a == 5;
    switch (c) {
        case 1: return group_one[b];
        case 3:
            if (y_indexed && b == 5) return Mode::Zero_Page_Y;
            if (y_indexed && b == 7) return Mode::Absolute_Y;
            return group_one[b];
        case 2:
            switch (b) {
                case 0: return a >= 4 ? Mode::Immediate : Mode::Implied;  // the low ones jam
                case 1: return Mode::Zero_Page;
                case 2: return a < 4 ? Mode::Accumulator : Mode::Implied;
                case 3: return Mode::Absolute;
                case 4: return Mode::Implied;  // jam
                case 5: return y_indexed ? Mode::Zero_Page_Y : Mode::Zero_Page_X;
                case 6: return Mode::Implied;
                default: return y_indexed ? Mode::Absolute_Y : Mode::Absolute_X;
            }
        default:
            switch (b) {
                case 0:
                    if (a == 1) return Mode::Absolute;  // JSR
                    return a >= 4 ? Mode::Immediate : Mode::Implied;
                case 1: return Mode::Zero_Page;
                case 2: return Mode::Implied;
                case 3: return a == 3 ? Mode::Indirect : Mode::Absolute;
                case 4: return Mode::Relative;
                case 5: return Mode::Zero_Page_X;
                case 6: return Mode::Implied;
                default: return Mode::Absolute_X;
            }
    }
}

int Length_Of(Mode mode)
{
    switch (mode) {
        case Mode::Implied:
        case Mode::Accumulator: return 1;
        case Mode::Absolute:
        case Mode::Absolute_X:
        case Mode::Absolute_Y:
        case Mode::Indirect: return 3;
        default: return 2;
    }
}

std::string Hex(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "$%0*X", digits, value);
    return text;
}

}  // namespace

int Instruction_Length(uint8_t opcode) { return Length_Of(Mode_Of(opcode)); }

Line Disassemble_One(uint16_t address, const std::function<uint8_t(uint16_t)>& peek,
                     const std::function<std::string(uint16_t)>& name)
{
    Line line;
    line.Address = address;
    const uint8_t opcode = peek(address);
    const Mode mode = Mode_Of(opcode);
    line.Length = Length_Of(mode);
    for (int i = 0; i < line.Length; ++i) line.Bytes[i] = peek(static_cast<uint16_t>(address + i));
    const unsigned word = line.Bytes[1] | line.Bytes[2] << 8;
    const auto target = [&](unsigned at, int digits) {
        std::string label = name ? name(static_cast<uint16_t>(at)) : std::string();
        return label.empty() ? Hex(at, digits) : label;
    };
    std::string operand;
    switch (mode) {
        case Mode::Implied: break;
        case Mode::Accumulator: operand = "A"; break;
        case Mode::Immediate: operand = "#" + Hex(line.Bytes[1], 2); break;
        case Mode::Zero_Page: operand = target(line.Bytes[1], 2); break;
        case Mode::Zero_Page_X: operand = target(line.Bytes[1], 2) + ",X"; break;
        case Mode::Zero_Page_Y: operand = target(line.Bytes[1], 2) + ",Y"; break;
        case Mode::Absolute: operand = target(word, 4); break;
        case Mode::Absolute_X: operand = target(word, 4) + ",X"; break;
        case Mode::Absolute_Y: operand = target(word, 4) + ",Y"; break;
        case Mode::Indirect: operand = "(" + target(word, 4) + ")"; break;
        case Mode::Indirect_X: operand = "(" + target(line.Bytes[1], 2) + ",X)"; break;
        case Mode::Indirect_Y: operand = "(" + target(line.Bytes[1], 2) + "),Y"; break;
        case Mode::Relative:
            operand = target(static_cast<uint16_t>(address + 2 + static_cast<int8_t>(line.Bytes[1])), 4);
            break;
    }
    line.Text = Console::Cpu_Mnemonic(opcode);
    if (!operand.empty()) line.Text += " " + operand;
    if (name) line.Label = name(address);
    return line;
}

// ---- Labels ----

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<long> Number(std::string_view text, int base)
{
    text = Trim(text);
    if (base == 16 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) text.remove_prefix(2);
    if (base == 16 && !text.empty() && text.front() == '$') text.remove_prefix(1);
    if (base == 0) {
        if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") return Number(text, 16);
        base = 10;
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    long value = 0;
    for (char c : text) {
        const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : 99;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// "key=value,key="quoted, with commas",..." of a debug-file line.
std::map<std::string, std::string> Fields(std::string_view text)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        if (equals == std::string_view::npos) break;
        const std::string key(Trim(text.substr(at, equals - at)));
        size_t end = equals + 1;
        std::string value;
        if (end < text.size() && text[end] == '"') {
            const size_t close = text.find('"', end + 1);
            value = std::string(text.substr(end + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                      : close - end - 1));
            end = close == std::string_view::npos ? text.size() : close + 1;
            end = std::min(text.find(',', end), text.size());
        } else {
            end = std::min(text.find(',', end), text.size());
            value = std::string(Trim(text.substr(equals + 1, end - equals - 1)));
        }
        fields[key] = value;
        at = end + 1;
    }
    return fields;
}

}  // namespace

bool Labels::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string file = std::filesystem::path(path).filename().string();
    const auto ends_with = [&file](std::string_view end) {
        return file.size() >= end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0;
    };
    bool read = false;
    if (ends_with(".dbg")) {
        read = Load_Debug_File(text.str(), error);
    } else if (ends_with(".mlb")) {
        read = Load_Mlb(text.str(), error);
    } else if (ends_with(".nl")) {
        // NAME.nes.ram.nl: processor addresses; NAME.nes.N.nl: bank N of the program ROM.
        const std::string stem = file.substr(0, file.size() - 3);
        const size_t dot = stem.rfind('.');
        const std::optional<long> bank = dot == std::string::npos ? std::nullopt : Number(stem.substr(dot + 1), 10);
        read = Load_Nl(text.str(), bank ? static_cast<int>(*bank) : -1, error);
    } else {
        error = "not a label file (.dbg, .nl or .mlb)";
    }
    if (!read) error = path + ": " + error;
    return read;
}

std::vector<std::string> Labels::Files_Beside(const std::string& cartridge)
{
    namespace fs = std::filesystem;
    const fs::path file(cartridge);
    const std::string whole = file.string();
    const std::string stem = (file.parent_path() / file.stem()).string();
    std::vector<std::string> names = {stem + ".dbg", whole + ".dbg", stem + ".mlb", whole + ".mlb", whole + ".ram.nl"};
    for (int bank = 0; bank < 64; ++bank) names.push_back(whole + "." + std::to_string(bank) + ".nl");
    std::vector<std::string> found;
    std::error_code error;
    for (std::string& name : names)
        if (name != whole && fs::is_regular_file(name, error) &&
            std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(std::move(name));
    return found;
}

bool Labels::Load_Nl(std::string_view text, int bank, std::string& error)
{
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        line = Trim(line);
        if (line.empty()) continue;
        const std::vector<std::string_view> parts = Split(line, '#');
        // $ADDR#name#comment, or $ADDR/SIZE#name#comment for a range of bytes.
        const std::vector<std::string_view> range = Split(parts[0], '/');
        const std::optional<long> address = Number(range[0], 16);
        const std::optional<long> size = range.size() > 1 ? Number(range[1], 16) : std::optional<long>(1);
        if (parts.size() < 2 || !address || *address > 0xFFFF || !size || *size < 1 || *size > 0x10000 ||
            range[0].empty() || range[0].front() != '$') {
            error = "line " + std::to_string(number) + " is not $ADDRESS#name#";
            return false;
        }
        const std::string name(Trim(parts[1]));
        if (name.empty()) continue;
        for (long i = 0; i < *size && *address + i <= 0xFFFF; ++i) {
            const std::string entry = i == 0 ? name : name + "+" + std::to_string(i);
            const long at = *address + i;
            if (bank >= 0 && at >= 0x8000)
                prg_[bank * 0x4000L + (at & 0x3FFF)] = entry;
            else
                cpu_[static_cast<uint16_t>(at)] = entry;
        }
    }
    return true;
}

bool Labels::Load_Mlb(std::string_view text, std::string& error)
{
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        line = Trim(line);
        if (line.empty()) continue;
        // TYPE:ADDRESS[-END]:name[:comment]
        const std::vector<std::string_view> parts = Split(line, ':');
        const std::vector<std::string_view> range = parts.size() > 1 ? Split(parts[1], '-') : std::vector<std::string_view>{};
        const std::optional<long> first = range.empty() ? std::nullopt : Number(range[0], 16);
        const std::optional<long> last = range.size() > 1 ? Number(range[1], 16) : first;
        if (parts.size() < 3 || !first || !last || *last < *first) {
            error = "line " + std::to_string(number) + " is not TYPE:ADDRESS:name";
            return false;
        }
        const std::string type(Trim(parts[0]));
        const std::string name(Trim(parts[2]));
        if (name.empty()) continue;
        long cpu_base = -1;  // the processor address of offset 0, or -1 for the program ROM
        if (type == "P" || type == "NesPrgRom")
            cpu_base = -1;
        else if (type == "R" || type == "NesInternalRam" || type == "G" || type == "NesMemory")
            cpu_base = 0;
        else if (type == "S" || type == "W" || type == "NesSaveRam" || type == "NesWorkRam")
            cpu_base = 0x6000;
        else
            continue;  // the other memories have no processor address
        for (long at = *first; at <= *last; ++at) {
            const std::string entry = at == *first ? name : name + "+" + std::to_string(at - *first);
            if (cpu_base < 0)
                prg_[at] = entry;
            else if (cpu_base + at <= 0xFFFF)
                cpu_[static_cast<uint16_t>(cpu_base + at)] = entry;
        }
    }
    return true;
}

bool Labels::Load_Debug_File(std::string_view text, std::string& error)
{
    struct Segment {
        long start = 0;
        long prg = -1;  // the program ROM offset of its start, -1 when it is not in the ROM
    };
    std::map<long, Segment> segments;
    std::map<long, std::string> files;
    std::map<long, std::pair<long, long>> spans;  // id: segment, start
    struct Source_Line {
        long file, line;
        std::string spans;
    };
    std::vector<Source_Line> lines;
    struct Symbol {
        std::string name;
        long value, segment, size;
    };
    std::vector<Symbol> symbols;
    bool versioned = false;
    // The iNES header ahead of the program ROM in the output file.
    constexpr long Header = 16;
    for (std::string_view line : Split(text, '\n')) {
        line = Trim(line);
        const size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos) continue;
        const std::string_view kind = line.substr(0, space);
        std::map<std::string, std::string> f = Fields(line.substr(space + 1));
        const auto get = [&f](const char* key) { return f.count(key) ? Number(f[key], 0) : std::nullopt; };
        if (kind == "version") {
            versioned = true;
        } else if (kind == "seg") {
            const std::optional<long> id = get("id"), start = get("start"), ooffs = get("ooffs");
            if (!id || !start) continue;
            Segment segment{*start, -1};
            if (ooffs && f["type"] == "ro" && *ooffs >= Header) segment.prg = *ooffs - Header;
            segments[*id] = segment;
        } else if (kind == "file") {
            if (const std::optional<long> id = get("id")) files[*id] = f["name"];
        } else if (kind == "span") {
            const std::optional<long> id = get("id"), seg = get("seg"), start = get("start");
            if (id && seg && start) spans[*id] = {*seg, *start};
        } else if (kind == "line") {
            const std::optional<long> file = get("file"), number = get("line");
            // Lines of macro expansions (a type) name the macro's source, not the program's.
            if (file && number && !f.count("type") && f.count("span")) lines.push_back({*file, *number, f["span"]});
        } else if (kind == "sym") {
            const std::optional<long> value = get("val"), seg = get("seg"), size = get("size");
            if (f["type"] == "lab" && value && !f["name"].empty())
                symbols.push_back({f["name"], *value, seg ? *seg : -1, size ? std::clamp(*size, 1L, 0x10000L) : 1});
        }
    }
    if (!versioned) {
        error = "not an ld65 debug file (no version line)";
        return false;
    }
    // A symbol with a size (.res 2) names its later bytes name+1, name+2 ...
    for (const Symbol& symbol : symbols) {
        const auto segment = segments.find(symbol.segment);
        for (long i = 0; i < symbol.size; ++i) {
            const std::string name = i == 0 ? symbol.name : symbol.name + "+" + std::to_string(i);
            const long value = symbol.value + i;
            if (segment != segments.end() && segment->second.prg >= 0 && value >= segment->second.start)
                prg_[segment->second.prg + value - segment->second.start] = name;
            else if (value >= 0 && value <= 0xFFFF)
                cpu_[static_cast<uint16_t>(value)] = name;
        }
    }
    for (const Source_Line& line : lines) {
        const auto file = files.find(line.file);
        if (file == files.end()) continue;
        const std::string where = std::filesystem::path(file->second).filename().string() + ":" + std::to_string(line.line);
        for (std::string_view id_text : Split(line.spans, '+')) {
            const std::optional<long> id = Number(id_text, 10);
            const auto span = id ? spans.find(*id) : spans.end();
            if (span == spans.end()) continue;
            const auto segment = segments.find(span->second.first);
            if (segment == segments.end()) continue;
            if (segment->second.prg >= 0)
                prg_source_[segment->second.prg + span->second.second] = where;
            else if (segment->second.start + span->second.second <= 0xFFFF)
                cpu_source_[static_cast<uint16_t>(segment->second.start + span->second.second)] = where;
        }
    }
    return true;
}

std::string Labels::Name(uint16_t address, Target* target) const
{
    if (!prg_.empty() && target && address >= 0x8000) {
        const long offset = target->Prg_Offset(address);
        if (offset >= 0) {
            const auto found = prg_.find(offset);
            if (found != prg_.end()) return found->second;
        }
    }
    const auto found = cpu_.find(address);
    return found == cpu_.end() ? std::string() : found->second;
}

std::optional<uint16_t> Labels::Address_Of(std::string_view name, Target* target) const
{
    for (const auto& [address, label] : cpu_)
        if (label == name) return address;
    for (const auto& [offset, label] : prg_) {
        if (label != name || !target) continue;
        // Where its bank is mapped now: the window of the same 4 KiB of the ROM; of two, the higher
        // (a bank mirrored across $8000-$FFFF is made for the top, where the vectors are).
        for (long at = 0x10000 - Window; at >= 0x8000; at -= Window)
            if (target->Prg_Offset(static_cast<uint16_t>(at)) == (offset & ~long{Window - 1}))
                return static_cast<uint16_t>(at + (offset & (Window - 1)));
    }
    return std::nullopt;
}

std::string Labels::Source(uint16_t address, Target* target) const
{
    if (!prg_source_.empty() && target && address >= 0x8000) {
        const long offset = target->Prg_Offset(address);
        const auto found = offset >= 0 ? prg_source_.find(offset) : prg_source_.end();
        if (found != prg_source_.end()) return found->second;
    }
    const auto found = cpu_source_.find(address);
    return found == cpu_source_.end() ? std::string() : found->second;
}

// ---- The debugger ----

Debugger::Debugger(Target& target) : target_(target) { target_.Attach(this); }

Debugger::~Debugger() { target_.Attach(nullptr); }

int Debugger::Add_Breakpoint(Breakpoint breakpoint, std::string& error)
{
    if (breakpoint.Kinds == 0 || breakpoint.Kinds >= 2 * Kind::Irq) {
        error = "a breakpoint needs a kind";
        return 0;
    }
    if (breakpoint.Last < breakpoint.First) {
        error = "the range ends before it starts";
        return 0;
    }
    if (breakpoint.Stop_At_Hit < 1) breakpoint.Stop_At_Hit = 1;
    std::optional<Expression> condition;
    if (!Trim(breakpoint.Condition).empty()) {
        condition = Expression::Parse(breakpoint.Condition, error, [this](std::string_view name) -> std::optional<long> {
            const std::optional<uint16_t> address = labels_.Address_Of(name, &target_);
            if (!address) return std::nullopt;
            return *address;
        });
        if (!condition) return 0;
    }
    breakpoint.Id = next_id_++;
    breakpoint.Hits = 0;
    breakpoints_.push_back(breakpoint);
    conditions_.push_back(std::move(condition));
    Update_Watches();
    return breakpoint.Id;
}

bool Debugger::Remove_Breakpoint(int id)
{
    for (size_t i = 0; i < breakpoints_.size(); ++i) {
        if (breakpoints_[i].Id != id) continue;
        breakpoints_.erase(breakpoints_.begin() + static_cast<long>(i));
        conditions_.erase(conditions_.begin() + static_cast<long>(i));
        Update_Watches();
        return true;
    }
    return false;
}

bool Debugger::Enable_Breakpoint(int id, bool enabled)
{
    for (Breakpoint& breakpoint : breakpoints_) {
        if (breakpoint.Id != id) continue;
        breakpoint.Enabled = enabled;
        Update_Watches();
        return true;
    }
    return false;
}

void Debugger::Update_Watches()
{
    std::fill(std::begin(Watched), std::end(Watched), uint8_t{0});
    Watching = false;
    const auto watch = [this](long address) {
        Watched[address >> 3] = static_cast<uint8_t>(Watched[address >> 3] | 1 << (address & 7));
        Watching = true;
    };
    std::fill(std::begin(Executed), std::end(Executed), uint8_t{0});
    interrupts_watched_ = false;
    for (const Breakpoint& breakpoint : breakpoints_) {
        if (!breakpoint.Enabled) continue;
        if (breakpoint.Kinds & Kind::Execute)
            for (long address = breakpoint.First; address <= breakpoint.Last; ++address)
                Executed[address >> 3] = static_cast<uint8_t>(Executed[address >> 3] | 1 << (address & 7));
        if (breakpoint.Kinds & (Kind::Read | Kind::Write))
            for (long address = breakpoint.First; address <= breakpoint.Last; ++address) watch(address);
        // The picture unit's bus is reached through $2007 and its mirrors.
        if (breakpoint.Kinds & (Kind::Ppu_Read | Kind::Ppu_Write))
            for (long address = 0x2007; address < 0x4000; address += 8) watch(address);
        if (breakpoint.Kinds & (Kind::Nmi | Kind::Irq)) interrupts_watched_ = true;
    }
}

bool Debugger::Hit(Breakpoint& breakpoint, const Console::Cpu_Registers& r)
{
    const std::optional<Expression>& condition = conditions_[static_cast<size_t>(&breakpoint - breakpoints_.data())];
    if (condition &&
        !condition->Evaluate({r.pc, r.a, r.x, r.y, r.p, r.s}, [this](uint16_t at) { return target_.Peek(at); }))
        return false;
    return ++breakpoint.Hits >= breakpoint.Stop_At_Hit;
}

bool Debugger::Stop_At(Stop_Reason reason, const Console::Cpu_Registers& registers)
{
    stop_.Reason = reason;
    stop_.PC = registers.pc;
    stopped_ = true;
    goal_ = Goal::Run;
    Every_Instruction = false;
    return true;
}

bool Debugger::Before_Instruction(const Console::Cpu_Registers& r)
{
    const bool first = first_;
    first_ = false;
    Every_Instruction = goal_ != Goal::Run;
    const uint8_t previous = last_opcode_;
    if (goal_ != Goal::Run) last_opcode_ = target_.Peek(r.pc);
    if (first) {
        // The instruction a command starts with runs, whatever stops at it.
        if (goal_ == Goal::Step_Over && target_.Peek(r.pc) != 0x20) goal_ = Goal::Step_Into;
        return false;
    }
    if (Breaks_At(r.pc)) {
        for (Breakpoint& breakpoint : breakpoints_) {
            if (!breakpoint.Enabled || !(breakpoint.Kinds & Kind::Execute) || r.pc < breakpoint.First ||
                r.pc > breakpoint.Last || !Hit(breakpoint, r))
                continue;
            if (!breakpoint.Stops) {
                Tell(breakpoint, Kind::Execute, r.pc, 0);
                continue;
            }
            stop_ = {};
            stop_.Breakpoint_Id = breakpoint.Id;
            stop_.Kind = Kind::Execute;
            stop_.Address = r.pc;
            return Stop_At(Stop_Reason::Breakpoint, r);
        }
    }
    switch (goal_) {
        case Goal::Run:
        case Goal::Frame: return false;
        case Goal::Step_Into: break;
        case Goal::Step_Over:
            if (r.pc != goal_pc_ || r.s != goal_s_) return false;
            break;
        case Goal::Step_Out:
            // After the RTS or RTI that leaves the routine: the stack is above where it was.
            if (!((previous == 0x60 || previous == 0x40) && static_cast<uint8_t>(r.s - goal_s_) < 0x80 && r.s != goal_s_))
                return false;
            break;
        case Goal::Run_To:
            if (r.pc != goal_pc_) return false;
            break;
        case Goal::Scan_Line: {
            int line = 0, dot = 0;
            target_.Beam(line, dot);
            if (line == goal_line_) return false;
            break;
        }
    }
    stop_ = {};
    return Stop_At(Stop_Reason::Step, r);
}

bool Debugger::After_Interrupt(bool nmi, const Console::Cpu_Registers& r)
{
    first_ = false;
    if (goal_ == Goal::Step_Into) {
        stop_ = {};
        return Stop_At(Stop_Reason::Step, r);
    }
    if (!interrupts_watched_) return false;
    const unsigned kind = nmi ? Kind::Nmi : Kind::Irq;
    for (Breakpoint& breakpoint : breakpoints_) {
        if (!breakpoint.Enabled || !(breakpoint.Kinds & kind) || !Hit(breakpoint, r)) continue;
        if (!breakpoint.Stops) {
            Tell(breakpoint, kind, r.pc, 0);
            continue;
        }
        stop_ = {};
        stop_.Breakpoint_Id = breakpoint.Id;
        stop_.Kind = kind;
        return Stop_At(Stop_Reason::Breakpoint, r);
    }
    return false;
}

bool Debugger::Access(uint16_t address, uint8_t value, bool write, int ppu_address, const Console::Cpu_Registers& r)
{
    if (stopped_) return true;
    const unsigned kind = write ? Kind::Write : Kind::Read;
    const unsigned ppu_kind = write ? Kind::Ppu_Write : Kind::Ppu_Read;
    for (Breakpoint& breakpoint : breakpoints_) {
        if (!breakpoint.Enabled) continue;
        unsigned matched = 0;
        uint16_t at = address;
        if ((breakpoint.Kinds & kind) && address >= breakpoint.First && address <= breakpoint.Last)
            matched = kind;
        else if ((breakpoint.Kinds & ppu_kind) && ppu_address >= breakpoint.First && ppu_address <= breakpoint.Last) {
            matched = ppu_kind;
            at = static_cast<uint16_t>(ppu_address);
        }
        if (!matched || !Hit(breakpoint, r)) continue;
        if (!breakpoint.Stops) {
            Tell(breakpoint, matched, at, value);
            continue;
        }
        stop_ = {};
        stop_.Breakpoint_Id = breakpoint.Id;
        stop_.Kind = matched;
        stop_.Address = at;
        stop_.Value = value;
        // The instruction finishes first; the stop names where the processor then stands.
        stop_.Reason = Stop_Reason::Breakpoint;
        stopped_ = true;
        goal_ = Goal::Run;
        return true;
    }
    return false;
}

void Debugger::Tell(const Breakpoint& breakpoint, unsigned kind, uint16_t address, uint8_t value)
{
    if (!On_Hit) return;
    Stop told;
    told.Reason = Stop_Reason::Breakpoint;
    told.Breakpoint_Id = breakpoint.Id;
    told.Kind = kind;
    told.Address = address;
    told.Value = value;
    told.PC = Instruction_Pc;
    On_Hit(breakpoint, told);
}

void Debugger::Resume()
{
    stopped_ = false;
    stop_ = {};
    // The first instruction is looked at wherever it is, so that a breakpoint there lets it run.
    first_ = true;
    Every_Instruction = true;
}

void Debugger::Break_Now()
{
    goal_ = Goal::Step_Into;
    first_ = false;
    Every_Instruction = true;
}

Stop Debugger::Run_Goal(Goal goal, int max_frames)
{
    Resume();
    goal_ = goal;
    if (!target_.Ready()) {
        goal_ = Goal::Run;
        return stop_;
    }
    const Registers r = target_.Get_Registers();
    goal_s_ = r.S;
    last_opcode_ = 0;
    if (goal == Goal::Step_Over) goal_pc_ = static_cast<uint16_t>(r.PC + 3);
    if (goal == Goal::Scan_Line) {
        int dot = 0;
        target_.Beam(goal_line_, dot);
    }
    for (int frame = 0; frame < max_frames; ++frame) {
        const bool finished = target_.Run_Frame();
        if (stopped_) {
            stop_.PC = target_.Get_Registers().PC;
            return stop_;
        }
        if (finished && goal == Goal::Frame) {
            goal_ = Goal::Run;
            stop_.Reason = Stop_Reason::Frame;
            stop_.PC = target_.Get_Registers().PC;
            stopped_ = true;
            return stop_;
        }
    }
    goal_ = Goal::Run;
    stop_.Reason = Stop_Reason::Limit;
    stop_.PC = target_.Get_Registers().PC;
    stopped_ = true;
    return stop_;
}

Stop Debugger::Continue(int max_frames) { return Run_Goal(Goal::Run, max_frames); }
Stop Debugger::Step_Into() { return Run_Goal(Goal::Step_Into, 2); }
Stop Debugger::Step_Over(int max_frames) { return Run_Goal(Goal::Step_Over, max_frames); }
Stop Debugger::Step_Out(int max_frames) { return Run_Goal(Goal::Step_Out, max_frames); }
Stop Debugger::Run_To(uint16_t address, int max_frames)
{
    goal_pc_ = address;  // Run_Goal sets it for a step over only
    return Run_Goal(Goal::Run_To, max_frames);
}
Stop Debugger::Run_Scan_Line() { return Run_Goal(Goal::Scan_Line, 2); }
Stop Debugger::Run_One_Frame() { return Run_Goal(Goal::Frame, 1); }

std::vector<Line> Debugger::Disassemble(uint16_t from, int count)
{
    std::vector<Line> lines;
    const auto peek = [this](uint16_t at) { return target_.Peek(at); };
    const auto name = [this](uint16_t at) { return labels_.Name(at, &target_); };
    uint16_t at = from;
    for (int i = 0; i < count; ++i) {
        Line line = Disassemble_One(at, peek, name);
        line.Prg_Offset = target_.Prg_Offset(at);
        at = static_cast<uint16_t>(at + line.Length);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Line> Debugger::Around(uint16_t pc, int before, int after)
{
    // The earliest start, within three bytes an instruction, whose chain of instructions lands on pc.
    uint16_t start = pc;
    int found = 0;
    for (int back = 3 * before; back > 0; --back) {
        const uint16_t candidate = static_cast<uint16_t>(pc - back);
        uint16_t at = candidate;
        int count = 0;
        while (static_cast<uint16_t>(pc - at) > 0 && static_cast<uint16_t>(pc - at) <= 3 * before) {
            at = static_cast<uint16_t>(at + Instruction_Length(target_.Peek(at)));
            ++count;
        }
        if (at == pc && count > found) {
            start = candidate;
            found = count;
            if (found >= before) break;
        }
    }
    std::vector<Line> lines = Disassemble(start, found + 1 + after);
    if (found > before) lines.erase(lines.begin(), lines.begin() + (found - before));
    return lines;
}

}  // namespace Debug
