#pragma once
// Letter case without regard to the locale: names of files and of settings compare
// with ASCII letters folded; every other byte, UTF-8 sequences included, must match.
#include <algorithm>
#include <string_view>

constexpr char Ascii_Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool Same_Letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Ascii_Lower(x) == Ascii_Lower(y); });
}
