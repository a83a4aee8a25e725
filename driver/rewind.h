#pragma once
// The rewind ring: the last frames' states, newest first, kept as the newest state whole plus, for
// every older frame, the compressed difference (byte-wise XOR) to the frame after it. Taking a
// frame costs one XOR and one compression; stepping back one frame costs one decompression and
// one XOR, whatever the ring's length. The oldest frames go when the ring is longer than its frame
// limit or larger than its byte limit.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Rewind {

class Ring {
 public:
  Ring(size_t max_frames, size_t max_bytes);

  // A frame's state: its bytes and an attachment shared between frames (a tile cache that seldom
  // changes), kept by reference.
  void Push(std::vector<uint8_t> bytes, std::shared_ptr<const void> attachment = {});
  // Makes the frame before the newest the newest and hands it out; false when there is none.
  bool Step_Back(std::vector<uint8_t>& bytes, std::shared_ptr<const void>& attachment);

  size_t Frames() const { return head_.empty() && older_.empty() ? 0 : older_.size() + 1; }
  size_t Bytes() const { return stored_bytes_ + head_.size(); }
  void Clear();
  void Set_Limits(size_t max_frames, size_t max_bytes);

 private:
  struct Older {
    std::vector<uint8_t> packed;  // zstd of (this frame XOR the next newer one), or of the frame
    bool whole = false;           // packed holds the frame itself (the sizes differed)
    size_t size = 0;              // bytes of the frame
    std::shared_ptr<const void> attachment;
  };
  void Trim();

  size_t max_frames_, max_bytes_;
  std::vector<uint8_t> head_;
  std::shared_ptr<const void> head_attachment_;
  std::deque<Older> older_;  // front: the oldest
  size_t stored_bytes_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace Rewind
