#include "driver/cheats.h"

#include <cstdlib>
#include <filesystem>

#include "core/atomic_file.h"

namespace Cheats {

namespace {

// The letters of a Game Genie code stand for 4-bit values, in this order from 0 to 15.
constexpr std::string_view Letters = "APZLGITYEOXUKSVN";

std::string_view Trim(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One to max_digits hexadecimal digits.
std::optional<unsigned> Hex(std::string_view digits, size_t max_digits)
{
    if (digits.empty() || digits.size() > max_digits) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        c = Upper(c);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

std::optional<Code> Parse_Raw(std::string_view text, std::string& reason)
{
    const size_t colon = text.find(':');
    std::string_view address_text = text.substr(0, colon);
    const std::string_view value_text = text.substr(colon + 1);
    std::optional<unsigned> compare;
    const size_t question = address_text.find('?');
    if (question != std::string_view::npos) {
        compare = Hex(address_text.substr(question + 1), 2);
        if (!compare) {
            reason = "the compare byte is not one or two hexadecimal digits";
            return std::nullopt;
        }
        address_text = address_text.substr(0, question);
    }
    if (!address_text.empty() && address_text.front() == '$') address_text.remove_prefix(1);
    const std::optional<unsigned> address = Hex(address_text, 4);
    const std::optional<unsigned> value = Hex(value_text, 2);
    if (!address) {
        reason = "the address is not one to four hexadecimal digits";
        return std::nullopt;
    }
    if (!value) {
        reason = "the value is not one or two hexadecimal digits";
        return std::nullopt;
    }
    Code code;
    code.Address = static_cast<uint16_t>(*address);
    code.Value = static_cast<uint8_t>(*value);
    if (*address >= 0x8000) {
        code.Where = Code::Target::Rom;
        if (compare) code.Compare = static_cast<uint8_t>(*compare);
        return code;
    }
    if ((*address < 0x2000 || *address >= 0x6000) && !compare) {
        code.Where = Code::Target::Ram;
        return code;
    }
    reason = compare ? "a compare byte is for program ROM addresses ($8000-$FFFF)"
                     : "the address is neither RAM ($0000-$1FFF, $6000-$7FFF) nor program ROM ($8000-$FFFF)";
    return std::nullopt;
}

// The RAM cheats in force, gathered by Apply so that a frame boundary only walks them.
std::vector<Code>& Held_Ram()
{
    static std::vector<Code> held;
    return held;
}

std::string Data_Folder()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return std::string(data_home) + "/kestrano/cheats";
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') return {};
    return std::string(home) + "/.local/share/kestrano/cheats";
}

}  // namespace

std::optional<Code> Decode_Game_Genie(std::string_view letters)
{
    if (letters.size() != 6 && letters.size() != 8) return std::nullopt;
    unsigned n[8] = {};
    for (size_t i = 0; i < letters.size(); ++i) {
        const size_t at = Letters.find(Upper(letters[i]));
        if (at == std::string_view::npos) return std::nullopt;
        n[i] = static_cast<unsigned>(at);
    }
    // The bits of the letters, shuffled: fifteen address bits (the top one is always set), eight
    // of the value, and for eight letters eight of the compare byte. The third letter's top bit
    // only tells the device's entry screen how long the code is.
    Code code;
    code.Where = Code::Target::Rom;
    code.Address = static_cast<uint16_t>(0x8000 | ((n[3] & 7) << 12) | ((n[5] & 7) << 8) | ((n[4] & 8) << 8) |
                                         ((n[2] & 7) << 4) | ((n[1] & 8) << 4) | (n[4] & 7) | (n[3] & 8));
    const unsigned last = letters.size() == 6 ? n[5] : n[7];
    code.Value = static_cast<uint8_t>(((n[1] & 7) << 4) | ((n[0] & 8) << 4) | (n[0] & 7) | (last & 8));
    if (letters.size() == 8)
        code.Compare = static_cast<uint8_t>(((n[7] & 7) << 4) | ((n[6] & 8) << 4) | (n[6] & 7) | (n[5] & 8));
    return code;
}

std::optional<Code> Parse(std::string_view text, std::string& reason)
{
    text = Trim(text);
    if (text.empty()) {
        reason = "the code is empty";
        return std::nullopt;
    }
    if (text.find(':') != std::string_view::npos) return Parse_Raw(text, reason);
    if (std::optional<Code> code = Decode_Game_Genie(text)) return code;
    reason = "it is neither a Game Genie code (6 or 8 of the letters " + std::string(Letters) +
             ") nor ADDR:VALUE or ADDR?COMPARE:VALUE in hexadecimal";
    return std::nullopt;
}

uint8_t Patched(const std::vector<Code>& codes, uint16_t address, uint8_t value)
{
    // The first code for the address that applies wins.
    for (const Code& code : codes)
        if (code.Address == address && (!code.Compare || *code.Compare == value)) return code.Value;
    return value;
}

std::vector<Cheat>& List()
{
    static std::vector<Cheat> cheats;
    return cheats;
}

bool Add(std::string_view text, std::string_view name, std::string& reason)
{
    const std::optional<Code> code = Parse(text, reason);
    if (!code) return false;
    List().push_back({std::string(Trim(text)), std::string(Trim(name)), true, *code});
    Apply();
    return true;
}

void Apply()
{
    std::vector<Code> rom;
    std::vector<Code>& ram = Held_Ram();
    ram.clear();
    for (const Cheat& cheat : List()) {
        if (!cheat.Enabled) continue;
        (cheat.Decoded.Where == Code::Target::Rom ? rom : ram).push_back(cheat.Decoded);
    }
    Emulation::Engine::Rom_Patch patch;
    if (!rom.empty())
        patch = [rom = std::move(rom)](uint16_t address, uint8_t value) { return Patched(rom, address, value); };
    Emulation::Design().Set_Rom_Patch(patch);
    Emulation::Full_Console().Set_Rom_Patch(patch);
}

std::string In_Force()
{
    std::string line;
    for (const Cheat& cheat : List())
        if (cheat.Enabled) line += (line.empty() ? "" : " ") + cheat.Text;
    return line;
}

bool Read_In_Force(std::string_view line, std::vector<Code>& codes, std::string& reason)
{
    codes.clear();
    while (!(line = Trim(line)).empty()) {
        const size_t end = line.find_first_of(" \t");
        const std::string_view text = line.substr(0, end);
        line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
        std::string why;
        const std::optional<Code> code = Parse(text, why);
        if (!code) {
            reason = "the cheat " + std::string(text) + " is not one: " + why;
            return false;
        }
        codes.push_back(*code);
    }
    return true;
}

bool Put_In_Force(std::string_view line, std::string& reason)
{
    std::vector<Code> codes;
    if (!Read_In_Force(line, codes, reason)) return false;
    std::vector<Cheat>& cheats = List();
    std::vector<bool> listed(codes.size(), false);
    for (Cheat& cheat : cheats) {
        cheat.Enabled = false;
        for (size_t k = 0; k < codes.size(); ++k)
            if (codes[k] == cheat.Decoded) cheat.Enabled = listed[k] = true;
    }
    // A code the list does not have yet joins it under its own text, as Format would write it.
    std::vector<std::string_view> texts;
    for (std::string_view rest = line; !(rest = Trim(rest)).empty();) {
        const size_t end = rest.find_first_of(" \t");
        texts.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    for (size_t k = 0; k < codes.size(); ++k) {
        if (listed[k]) continue;
        bool again = false;  // the same code twice in the line joins once
        for (size_t j = 0; j < k; ++j) again = again || codes[j] == codes[k];
        if (!again) cheats.push_back({std::string(texts[k]), "", true, codes[k]});
    }
    Apply();
    return true;
}

void Clear()
{
    List().clear();
    Apply();
}

namespace {

std::vector<Frozen_Byte>& Frozen_List()
{
    static std::vector<Frozen_Byte> frozen;
    return frozen;
}

}  // namespace

void At_Frame_Boundary(Emulation::Engine& emulation)
{
    for (const Code& code : Held_Ram()) emulation.Poke_Ram(code.Address, code.Value);
    for (const Frozen_Byte& byte : Frozen_List()) emulation.Poke_Ram(byte.Address, byte.Value);
}

const std::vector<Frozen_Byte>& Frozen() { return Frozen_List(); }

namespace {

// The address a frozen byte is kept under: the console's RAM folded to its 2 KiB.
uint16_t Frozen_Address(uint16_t address) { return address < 0x2000 ? address & 0x7FF : address; }
bool Freezable(uint16_t address) { return address < 0x2000 || (address >= 0x6000 && address < 0x8000); }

}  // namespace

bool Freeze(Emulation::Engine& emulation, uint16_t address, uint8_t value)
{
    if (!Freezable(address)) return false;
    address = Frozen_Address(address);
    emulation.Poke_Ram(address, value);
    for (Frozen_Byte& byte : Frozen_List())
        if (byte.Address == address) {
            byte.Value = value;
            return true;
        }
    Frozen_List().push_back({address, value});
    return true;
}

void Unfreeze(uint16_t address)
{
    address = Frozen_Address(address);
    std::erase_if(Frozen_List(), [address](const Frozen_Byte& byte) { return byte.Address == address; });
}

bool Is_Frozen(uint16_t address)
{
    address = Frozen_Address(address);
    for (const Frozen_Byte& byte : Frozen_List())
        if (byte.Address == address) return true;
    return false;
}

void Unfreeze_All() { Frozen_List().clear(); }

std::string File_For(const std::string& cartridge_sha256)
{
    const std::string folder = Data_Folder();
    if (folder.empty() || cartridge_sha256.empty()) return {};
    return folder + "/" + cartridge_sha256 + ".cheats";
}

std::string Format(const std::vector<Cheat>& cheats)
{
    std::string text = "# Kestrano cheats: on|off, the code, its name\n";
    for (const Cheat& cheat : cheats) {
        text += cheat.Enabled ? "on  " : "off ";
        text += cheat.Text;
        if (!cheat.Name.empty()) text += " " + cheat.Name;
        text += "\n";
    }
    return text;
}

bool Read_Text(std::string_view text, std::vector<Cheat>& cheats, std::string& reason)
{
    std::vector<Cheat> read;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const size_t gap = line.find_first_of(" \t");
        const std::string_view state = line.substr(0, gap);
        const std::string_view rest = gap == std::string_view::npos ? std::string_view{} : Trim(line.substr(gap));
        const size_t code_end = rest.find_first_of(" \t");
        const std::string_view code_text = rest.substr(0, code_end);
        const std::string_view name = code_end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(code_end));
        if (state != "on" && state != "off") {
            reason = "line " + std::to_string(number) + " does not start with on or off";
            return false;
        }
        std::string why;
        const std::optional<Code> code = Parse(code_text, why);
        if (!code) {
            reason = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        read.push_back({std::string(code_text), std::string(name), state == "on", *code});
    }
    cheats = std::move(read);
    return true;
}

bool Save_For(const std::string& cartridge_sha256, std::string& reason)
{
    const std::string path = File_For(cartridge_sha256);
    if (path.empty()) {
        reason = "there is no data folder (neither XDG_DATA_HOME nor HOME is set)";
        return false;
    }
    const std::string text = Format(List());
    return Files::Write_Atomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), reason);
}

bool Load_For(const std::string& cartridge_sha256, std::string& reason)
{
    const std::string path = File_For(cartridge_sha256);
    std::vector<Cheat> cheats;
    std::error_code missing;
    if (!path.empty() && std::filesystem::exists(path, missing)) {
        std::vector<uint8_t> bytes;
        if (!Files::Read_Whole(path, 1u << 20, bytes, reason)) return false;
        if (!Read_Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), cheats, reason))
            return false;
    }
    List() = std::move(cheats);
    Apply();
    return true;
}

void Search::Start(const Emulation::Memory_View& view)
{
    candidates_.clear();
    candidates_.reserve(view.Size);
    for (uint32_t a = 0; a < view.Size; ++a) candidates_.push_back({a, view.Read(a)});
    started_ = true;
}

void Search::Keep(const Emulation::Memory_View& view, Relation relation, std::optional<uint8_t> number)
{
    std::vector<Candidate> kept;
    for (const Candidate& candidate : candidates_) {
        if (candidate.Address >= view.Size) continue;
        const uint8_t now = view.Read(candidate.Address);
        const uint8_t against = number ? *number : candidate.Value;
        bool keep = false;
        switch (relation) {
        case Relation::Equal: keep = now == against; break;
        case Relation::Not_Equal: keep = now != against; break;
        case Relation::Greater: keep = now > against; break;
        case Relation::Less: keep = now < against; break;
        }
        if (keep) kept.push_back({candidate.Address, now});
    }
    candidates_ = std::move(kept);
}

}  // namespace Cheats
