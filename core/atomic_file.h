#pragma once
// Whole-file reads and atomic whole-file writes, for the files the program keeps of its own (save
// states, movies, battery saves).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Files {

// Replaces the file at path with bytes so that any failure, a crash included, leaves either the old
// file or the new one whole: a temporary file in the same folder, written and synced, renamed over
// the old one, then the folder synced. Creates the folder when missing. On failure reason says what
// went wrong (the system's words) and nothing of path has changed.
bool Write_Atomically(const std::string& path, std::span<const uint8_t> bytes, std::string& reason);

// Reads a whole regular file of at most max_size bytes.
bool Read_Whole(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace Files
