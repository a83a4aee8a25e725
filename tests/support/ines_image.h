#pragma once
// iNES images for tests: the 16-byte header, then the program banks and the pattern
// banks, with the bytes placed where the mapping will put them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Test_Support {

using Bytes = std::vector<uint8_t>;

// Typed here rather than taken from the reader, so that a wrong size there shows.
constexpr int32_t Ines_Prg_Bank = 16384;
constexpr int32_t Ines_Chr_Bank = 8192;

// The header: signature, bank counts and the two flag bytes; bytes 8 to 15 are 0.
inline Bytes Ines_Header(uint8_t prg_banks, uint8_t chr_banks, uint8_t flags_6 = 0, uint8_t flags_7 = 0,
                         const char* signature = "NES\x1A")
{
    Bytes header(16, 0);
    std::memcpy(header.data(), signature, 4);
    header[4] = prg_banks;
    header[5] = chr_banks;
    header[6] = flags_6;
    header[7] = flags_7;
    return header;
}

class Ines_Image {
public:
    // All the data the header announces, every byte 0.
    Ines_Image(uint8_t prg_banks, uint8_t chr_banks, uint8_t flags_6 = 0, uint8_t flags_7 = 0)
        : Header(Ines_Header(prg_banks, chr_banks, flags_6, flags_7)),
          Prg_Size(prg_banks * Ines_Prg_Bank),
          Data(static_cast<size_t>(Prg_Size + chr_banks * Ines_Chr_Bank), 0) {}

    // Every program byte.
    Ines_Image& Fill_Prg(uint8_t byte)
    {
        std::fill(Data.begin(), Data.begin() + Prg_Size, byte);
        return *this;
    }

    // Bytes at a processor address from $8000 up; one program bank shows at
    // $8000 and again at $C000.
    Ines_Image& Put(uint16_t address, const Bytes& bytes)
    {
        const size_t at = static_cast<size_t>((address - 0x8000) % Prg_Size);
        std::copy(bytes.begin(), bytes.end(), Data.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }

    // The NMI, reset and IRQ vectors at $FFFA.
    Ines_Image& Vectors(uint16_t nmi, uint16_t reset, uint16_t irq)
    {
        return Put(0xFFFA, {static_cast<uint8_t>(nmi), static_cast<uint8_t>(nmi >> 8), static_cast<uint8_t>(reset),
                            static_cast<uint8_t>(reset >> 8), static_cast<uint8_t>(irq),
                            static_cast<uint8_t>(irq >> 8)});
    }

    // Pattern byte i (from 0) of every pattern bank is byte(i).
    template <class Byte_At>
    Ines_Image& Fill_Chr(Byte_At byte)
    {
        for (size_t i = static_cast<size_t>(Prg_Size); i < Data.size(); ++i)
            Data[i] = static_cast<uint8_t>(byte(static_cast<int32_t>(i) - Prg_Size));
        return *this;
    }

    Bytes File() const
    {
        Bytes file(Header.size() + Data.size());
        std::copy(Data.begin(), Data.end(), std::copy(Header.begin(), Header.end(), file.begin()));
        return file;
    }
    std::string Text() const
    {
        const Bytes file = File();
        return std::string(file.begin(), file.end());
    }

    Bytes Header;
    int32_t Prg_Size;
    Bytes Data;  // the program banks, then the pattern banks
};

}  // namespace Test_Support
