#pragma once
// The state file: a snapshot on disk. Layout (all numbers little-endian):
//   8 bytes  magic "KSTATE\x1A\n"
//   4 bytes  format version
//   4 bytes  size of the uncompressed body
//   n bytes  the body, one zstd frame: tagged sections, each a 4-byte tag, a 4-byte length and
//            that many bytes; a reader skips tags it does not know
//  64 bytes  SHA-256 (hexadecimal) of every byte before it
// Sections: "INFO" (text lines "key=value": program, mode, cartridge, sha256), "PICT" (the preview,
// 256 x 240 pixels of 3 bytes R G B), and the machine: "DSGN" (design mode) or "CONS" (full console).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace State_File {

constexpr uint32_t Format_Version = 1;
constexpr size_t Max_Body_Size = 64u << 20;  // far above any real state; a bigger claim is refused

struct Contents {
    std::map<std::string, std::string> Info;          // the INFO section's keys
    std::map<std::string, std::vector<uint8_t>> Sections;  // every other section by tag
};

std::vector<uint8_t> Encode(const Contents& contents);
// The two steps of Encode: the uncompressed body of sections, and the body framed, compressed and
// checksummed as a file.
std::vector<uint8_t> Encode_Body(const Contents& contents);
std::vector<uint8_t> Wrap_Body(const std::vector<uint8_t>& body);
// Checks the whole file (magic, version, checksum, body size, every section's bounds) before
// returning true; on false, reason says what is wrong in words for the user.
bool Decode(std::span<const uint8_t> file, Contents& contents, std::string& reason);

// The preview picture from 0xRRGGBB pixels, and back.
std::vector<uint8_t> Preview_From(const std::vector<uint32_t>& pixels);
std::vector<uint32_t> Pixels_From(const std::vector<uint8_t>& preview);

}  // namespace State_File
