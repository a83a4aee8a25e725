#pragma once
// A 16-bit PCM mono WAV file written as samples arrive. The header's sizes are filled in when the
// file is closed, so a run of any length ends with a correct header; until then they say zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Console {

class Wav_Writer {
 public:
  Wav_Writer() = default;
  Wav_Writer(const Wav_Writer&) = delete;
  Wav_Writer& operator=(const Wav_Writer&) = delete;
  ~Wav_Writer();  // closes

  // Creates (or truncates) the file; false when it cannot be created.
  bool Open(const std::string& path, int sample_rate);
  bool Write(const int16_t* samples, size_t count);  // false once any write has failed
  // Writes the header's sizes and closes; false when anything failed. Safe to call twice.
  bool Close();

  bool Is_Open() const { return file_ != nullptr; }
  uint64_t Samples_Written() const { return samples_; }

 private:
  bool Write_Header();

  std::FILE* file_ = nullptr;
  int sample_rate_ = 0;
  uint64_t samples_ = 0;
  bool failed_ = false;
};

}  // namespace Console
