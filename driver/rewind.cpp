#include "driver/rewind.h"

#include <zstd.h>

#include <algorithm>

namespace Rewind {

namespace {

constexpr int Compression_Level = 1;  // the differences are mostly zeros: the fastest level does

void Xor_Into(std::vector<uint8_t>& target, const std::vector<uint8_t>& other)
{
    const size_t n = std::min(target.size(), other.size());
    uint8_t* t = target.data();
    const uint8_t* o = other.data();
    for (size_t i = 0; i < n; ++i) t[i] ^= o[i];
}

}  // namespace

Ring::Ring(size_t max_frames, size_t max_bytes) : max_frames_(max_frames), max_bytes_(max_bytes) {}

void Ring::Push(std::vector<uint8_t> bytes, std::shared_ptr<const void> attachment)
{
    if (max_frames_ == 0) return;
    if (!head_.empty()) {
        Older entry;
        entry.size = head_.size();
        entry.attachment = std::move(head_attachment_);
        entry.whole = head_.size() != bytes.size();
        if (!entry.whole) Xor_Into(head_, bytes);  // head_ now holds the difference
        entry.packed.resize(ZSTD_compressBound(head_.size()));
        const size_t packed = ZSTD_compress(entry.packed.data(), entry.packed.size(), head_.data(), head_.size(),
                                            Compression_Level);
        if (ZSTD_isError(packed)) {
            Clear();
        } else {
            entry.packed.resize(packed);
            entry.packed.shrink_to_fit();
            stored_bytes_ += entry.packed.size();
            older_.push_back(std::move(entry));
        }
    }
    head_ = std::move(bytes);
    head_attachment_ = std::move(attachment);
    Trim();
}

bool Ring::Step_Back(std::vector<uint8_t>& bytes, std::shared_ptr<const void>& attachment)
{
    if (older_.empty()) return false;
    Older entry = std::move(older_.back());
    older_.pop_back();
    stored_bytes_ -= entry.packed.size();
    scratch_.resize(entry.size);
    const size_t unpacked = ZSTD_decompress(scratch_.data(), scratch_.size(), entry.packed.data(), entry.packed.size());
    if (ZSTD_isError(unpacked) || unpacked != entry.size) {
        Clear();
        return false;
    }
    if (!entry.whole) Xor_Into(scratch_, head_);
    std::swap(head_, scratch_);
    head_attachment_ = std::move(entry.attachment);
    bytes = head_;
    attachment = head_attachment_;
    return true;
}

void Ring::Clear()
{
    head_.clear();
    head_attachment_.reset();
    older_.clear();
    stored_bytes_ = 0;
}

void Ring::Set_Limits(size_t max_frames, size_t max_bytes)
{
    max_frames_ = max_frames;
    max_bytes_ = max_bytes;
    if (max_frames_ == 0) Clear();
    Trim();
}

void Ring::Trim()
{
    while (!older_.empty() && (Frames() > max_frames_ || Bytes() > max_bytes_)) {
        stored_bytes_ -= older_.front().packed.size();
        older_.pop_front();
    }
}

}  // namespace Rewind
