#include "driver/movie.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/quoted.h"
#include "driver/cheats.h"

namespace Movie {

namespace {

constexpr char Base64_Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<uint8_t>& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += Base64_Digits[(n >> 18) & 63];
        out += Base64_Digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? Base64_Digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? Base64_Digits[n & 63] : '=';
    }
    return out;
}

int Base64_Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::vector<uint8_t>> Unbase64(std::string_view text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++padding;
            } else if (padding > 0 || (v[k] = Base64_Value(c)) < 0) {
                return std::nullopt;
            }
        }
        const uint32_t n = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first word and the rest, split at the first blank.
std::pair<std::string_view, std::string_view> Split(std::string_view line)
{
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), Trimmed(line.substr(blank))};
}

std::optional<long> Number(std::string_view text, long low, long high)
{
    if (text.empty() || text.size() > 12) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (value < low || value > high) return std::nullopt;
    return value;
}

bool Is_Hex_Digest(std::string_view s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string Buttons_Text(uint8_t held)
{
    if (held == 0) return "NONE";
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if (((held >> bit) & 1) == 0) continue;
        if (!text.empty()) text += "+";
        text += Button_Names[bit];
    }
    return text;
}

std::optional<uint8_t> Parse_Buttons(std::string_view text)
{
    const std::optional<uint16_t> held = Parse_Button_Set(text, Joypad_Button_Count);
    if (!held) return std::nullopt;
    return static_cast<uint8_t>(*held);
}

std::optional<uint16_t> Parse_Button_Set(std::string_view text, int names)
{
    if (text == "NONE") return uint16_t{0};
    uint16_t held = 0;
    while (true) {
        const size_t plus = text.find('+');
        const std::string_view name = text.substr(0, plus);
        bool found = false;
        for (int bit = 0; bit < names; ++bit) {
            if (Button_Names[bit] == name) {
                held = static_cast<uint16_t>(held | (1 << bit));
                found = true;
            }
        }
        if (!found) return std::nullopt;
        if (plus == std::string_view::npos) return held;
        text.remove_prefix(plus + 1);
    }
}

std::string Encode(const Movie_File& movie)
{
    std::string text = "# Kestrano input movie\n";
    text += "version " + std::to_string(Format_Version) + "\n";
    text += "cartridge " + movie.Cartridge + "\n";
    text += "sha256 " + movie.Sha256 + "\n";
    text += "mode " + movie.Mode + "\n";
    text += "core " + movie.Core + "\n";
    text += "frameskip " + std::to_string(movie.Frame_Skip) + "\n";
    if (movie.Mode == "full" && !movie.Region.empty()) {
        text += "region " + movie.Region + "\n";
        text += std::string("warmup ") + (movie.Warm_Up ? "on" : "off") + "\n";
        text += std::string("mmc3irq ") + (movie.Old_Mmc3_Irq ? "old" : "new") + "\n";
    }
    if (!movie.Cheats.empty()) text += "cheats " + movie.Cheats + "\n";
    text += movie.Start_State.empty() ? "start power-on\n" : "start state " + Base64(movie.Start_State) + "\n";
    text += "frames\n";
    for (const Run& run : movie.Runs) {
        text += std::to_string(run.Frames);
        text += ' ';
        text += Buttons_Text(run.Pad[0]);
        if (run.Pad[1] != 0) {
            text += ' ';
            text += Buttons_Text(run.Pad[1]);
        }
        text += '\n';
    }
    return text;
}

bool Decode(std::string_view text, Movie_File& movie, std::string& reason)
{
    movie = {};
    bool in_frames = false, has_version = false, has_sha = false, has_start = false;
    long total = 0;
    long line_number = 0;
    const auto fail = [&](const std::string& what) {
        reason = "line " + std::to_string(line_number) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        ++line_number;
        const size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto [word, rest] = Split(line);
        if (in_frames) {
            const auto count = Number(word, 1, Max_Frames);
            if (!count) return fail("a frame count from 1 to " + std::to_string(Max_Frames) + " is expected");
            const auto [first, second] = Split(rest);
            const auto pad1 = Parse_Buttons(first);
            const auto pad2 = second.empty() ? std::optional<uint8_t>(0) : Parse_Buttons(second);
            if (!pad1 || !pad2 || Split(second).second.size() != 0)
                return fail("buttons are A, B, SELECT, START, UP, DOWN, LEFT, RIGHT joined by + or NONE");
            total += *count;
            if (total > Max_Frames) return fail("the movie is longer than " + std::to_string(Max_Frames) + " frames");
            movie.Runs.push_back(Run{*count, {*pad1, *pad2}});
            continue;
        }
        if (word == "version") {
            const auto v = Number(rest, 1, 1000);
            if (!v) return fail("the version is not a number");
            if (*v > Format_Version) return fail("the movie was written by a newer version of Kestrano");
            has_version = true;
        } else if (word == "cartridge") {
            movie.Cartridge = std::string(rest);
        } else if (word == "sha256") {
            if (!Is_Hex_Digest(rest)) return fail("the cartridge's SHA-256 is not 64 hexadecimal digits");
            movie.Sha256 = std::string(rest);
            has_sha = true;
        } else if (word == "mode") {
            if (rest != "design" && rest != "full") return fail("the mode is design or full");
            movie.Mode = std::string(rest);
        } else if (word == "core") {
            if (rest != "tamsk" && rest != "orbel") return fail("the core is tamsk or orbel");
            movie.Core = std::string(rest);
        } else if (word == "frameskip") {
            const auto n = Number(rest, 0, 32767);
            if (!n) return fail("the frame skip is a whole number from 0 to 32767");
            movie.Frame_Skip = static_cast<int>(*n);
        } else if (word == "region") {
            if (std::find(std::begin(Region_Names), std::end(Region_Names), rest) == std::end(Region_Names))
                return fail("the region is ntsc, pal or dendy");
            movie.Region = std::string(rest);
        } else if (word == "warmup") {
            if (rest != "on" && rest != "off") return fail("the warm-up is on or off");
            movie.Warm_Up = rest == "on";
        } else if (word == "mmc3irq") {
            if (rest != "new" && rest != "old") return fail("the MMC3 interrupt is new or old");
            movie.Old_Mmc3_Irq = rest == "old";
        } else if (word == "cheats") {
            std::vector<Cheats::Code> codes;
            std::string why;
            if (rest.empty() || !Cheats::Read_In_Force(rest, codes, why)) return fail(rest.empty() ? "the cheats line names no code" : why);
            movie.Cheats = std::string(rest);
        } else if (word == "start") {
            const auto [kind, data] = Split(rest);
            if (kind == "power-on" && data.empty()) {
                movie.Start_State.clear();
            } else if (kind == "state") {
                auto bytes = Unbase64(data);
                if (!bytes || bytes->empty()) return fail("the embedded state is not valid base64");
                movie.Start_State = std::move(*bytes);
            } else {
                return fail("the start is power-on or state");
            }
            has_start = true;
        } else if (word == "frames" && rest.empty()) {
            in_frames = true;
        } else {
            return fail("unknown line " + Quoted(line.substr(0, 40)));
        }
    }
    line_number = 0;
    if (!has_version) return fail("the movie has no version line");
    if (!has_sha) return fail("the movie does not name its cartridge's SHA-256");
    if (!has_start) return fail("the movie does not say where it starts");
    if (!in_frames) return fail("the movie has no frames line");
    return true;
}

long Total_Frames(const Movie_File& movie)
{
    long total = 0;
    for (const Run& run : movie.Runs) total += run.Frames;
    return total;
}

uint8_t Buttons_At(const Movie_File& movie, long frame, int pad)
{
    if (movie.Runs.empty() || pad < 0 || pad > 1) return 0;
    long start = 0;
    for (const Run& run : movie.Runs) {
        if (frame < start + run.Frames) return run.Pad[pad];
        start += run.Frames;
    }
    return movie.Runs.back().Pad[pad];
}

void Append_Frame(Movie_File& movie, uint8_t pad1, uint8_t pad2)
{
    if (!movie.Runs.empty() && movie.Runs.back().Pad[0] == pad1 && movie.Runs.back().Pad[1] == pad2 &&
        movie.Runs.back().Frames < Max_Frames) {
        ++movie.Runs.back().Frames;
        return;
    }
    movie.Runs.push_back(Run{1, {pad1, pad2}});
}

}  // namespace Movie
