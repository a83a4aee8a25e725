#pragma once
// Where a frame state's bytes go as they are written: its whole size first, then its bytes in order
// (the rewind ring takes them straight into its newest frame, without a copy on the way).
#include <cstddef>

class Frame_Sink {
 public:
  virtual void Begin(size_t size) = 0;
  virtual void Bytes(const void* data, size_t size) = 0;

 protected:
  ~Frame_Sink() = default;
};
