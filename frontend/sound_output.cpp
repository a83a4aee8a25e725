#include "frontend/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Sound {

namespace {

// The fill level is smoothed over about half a second of frames: the device takes its buffer in
// whole pieces, so a single reading is off by up to one piece.
constexpr double Fill_Smoothing = 1.0 / 32;

class Sdl_Audio final : public Device {
public:
    ~Sdl_Audio() override { Close(); }

    bool Open(int sample_rate, int& buffer_samples, std::string& error) override
    {
        Close();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no sound: ") + SDL_GetError();
            return false;
        }
        initialised_ = true;
        // The file-writing driver sleeps a whole number of milliseconds for each piece and
        // oversleeps every time: with 5 ms pieces it runs a few percent slow, more than rate
        // control may make up; with 20 ms pieces it stays within about half a percent.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver != nullptr && std::strcmp(driver, "disk") == 0)
            buffer_samples = std::max(buffer_samples, sample_rate / 50);
        SDL_AudioSpec want{};
        want.freq = sample_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = static_cast<Uint16>(buffer_samples);
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = std::string("no sound device: ") + SDL_GetError();
            Close();
            return false;
        }
        buffer_samples = have.samples;
        return true;
    }

    void Close() override
    {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }

    size_t Queued() const override
    {
        return device_ == 0 ? 0 : SDL_GetQueuedAudioSize(device_) / sizeof(int16_t);
    }

    bool Queue(const int16_t* samples, size_t count, std::string& error) override
    {
        if (device_ == 0) return false;
        if (SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(int16_t))) == 0) return true;
        error = std::string("sound stopped: ") + SDL_GetError();
        return false;
    }

    void Clear() override
    {
        if (device_ != 0) SDL_ClearQueuedAudio(device_);
    }

    void Play(bool on) override
    {
        if (device_ != 0) SDL_PauseAudioDevice(device_, on ? 0 : 1);
    }

private:
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<Device> Sdl_Device() { return std::make_unique<Sdl_Audio>(); }

Output::Output(Output_Config config, std::unique_ptr<Device> device)
    : asked_(config), device_(device ? std::move(device) : Sdl_Device())
{
    asked_.Sample_Rate = std::clamp(asked_.Sample_Rate, 8000, 192000);
    asked_.Buffer_Samples = std::clamp(asked_.Buffer_Samples, 64, 16384);
    Fit_To_Buffer(asked_.Buffer_Samples);
}

void Output::Fit_To_Buffer(int buffer_samples)
{
    config_ = asked_;
    config_.Buffer_Samples = std::clamp(buffer_samples, 64, 16384);
    // The target must cover the device's piece and then some, or every piece empties the queue.
    const double piece_ms = 1000.0 * config_.Buffer_Samples / config_.Sample_Rate;
    config_.Target_Ms = std::max(config_.Target_Ms, piece_ms + 5);
    config_.Control_Range_Ms = std::max(config_.Control_Range_Ms, 1.0);
    config_.Ceiling_Ms = std::max(config_.Ceiling_Ms, config_.Target_Ms + config_.Control_Range_Ms + 20);
}

Output::~Output() { Close(); }

size_t Output::Ms_To_Samples(double ms) const
{
    return static_cast<size_t>(std::lround(ms * config_.Sample_Rate / 1000.0));
}

bool Output::Open()
{
    if (open_) return true;
    error_.clear();
    int buffer = asked_.Buffer_Samples;
    if (!device_->Open(asked_.Sample_Rate, buffer, error_)) return false;
    Fit_To_Buffer(buffer);
    open_ = true;
    playing_ = false;
    frame_started_ = false;
    adjust_ = 1.0;
    smoothed_fill_ = static_cast<double>(Ms_To_Samples(config_.Target_Ms));
    max_after_push_ = 0;
    return true;
}

void Output::Close()
{
    if (!open_) return;
    device_->Close();
    open_ = false;
    playing_ = false;
    frame_started_ = false;
    adjust_ = 1.0;
}

void Output::Fail(const std::string& error)
{
    Close();
    error_ = error;
}

void Output::Set_Muted(bool muted)
{
    if (muted == muted_) return;
    muted_ = muted;
    if (!open_) return;
    // Whatever waits would play late; on the way back playback starts again from the target.
    device_->Play(false);
    device_->Clear();
    playing_ = false;
    frame_started_ = false;
    adjust_ = 1.0;
    smoothed_fill_ = static_cast<double>(Ms_To_Samples(config_.Target_Ms));
}

size_t Output::Queue_Fill() const { return open_ ? device_->Queued() : 0; }

double Output::Fill_Ms() const { return 1000.0 * static_cast<double>(Queue_Fill()) / config_.Sample_Rate; }

double Output::Max_Latency_Ms() const
{
    return 1000.0 * static_cast<double>(max_after_push_ + static_cast<size_t>(config_.Buffer_Samples)) /
           config_.Sample_Rate;
}

void Output::Start_Frame()
{
    frame_started_ = true;
    const size_t fill = device_->Queued();
    if (playing_ && fill == 0) {
        // Ran dry: wait for the target again rather than play every frame on the edge.
        ++underruns_;
        device_->Play(false);
        playing_ = false;
    }
    if (playing_) smoothed_fill_ += (static_cast<double>(fill) - smoothed_fill_) * Fill_Smoothing;
}

void Output::Queue_Part(const int16_t* samples, size_t count)
{
    if (!Producing() || count == 0) return;
    if (!frame_started_) Start_Frame();
    const size_t ceiling = Ms_To_Samples(config_.Ceiling_Ms);
    const size_t fill = device_->Queued();
    const size_t room = fill >= ceiling ? 0 : ceiling - fill;
    const size_t kept = std::min(count, room);
    dropped_ += count - kept;
    if (kept == 0) return;
    std::string error;
    if (!device_->Queue(samples, kept, error)) {
        Fail(error);
        return;
    }
    queued_total_ += kept;
}

void Output::Frame_Done()
{
    if (!Producing()) return;
    if (!frame_started_) Start_Frame();
    frame_started_ = false;
    const size_t fill = device_->Queued();
    const size_t target = Ms_To_Samples(config_.Target_Ms);
    if (!playing_ && fill >= target) {
        device_->Play(true);
        playing_ = true;
    }
    if (!playing_) {
        adjust_ = 1.0;
        return;
    }
    max_after_push_ = std::max(max_after_push_, fill);
    const double range = static_cast<double>(Ms_To_Samples(config_.Control_Range_Ms));
    const double error = std::clamp((smoothed_fill_ - static_cast<double>(target)) / range, -1.0, 1.0);
    adjust_ = 1.0 - Max_Adjust * error;
}

void Output::Push_Frame(const int16_t* samples, size_t count)
{
    if (!Producing()) return;
    Start_Frame();
    Queue_Part(samples, count);
    Frame_Done();
}

}  // namespace Sound
