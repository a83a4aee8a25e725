#pragma once
// Sound out through SDL's audio (only its audio subsystem): a queue on the device, fed once per
// emulated frame on the window's thread, with dynamic rate control. The queue's fill level before
// each frame's samples steers the producer's resampling ratio by at most +-0.5%, so that the
// picture's pace (60.0988 frames a second in full console mode) and the sound card's clock stay in
// step without drift; a hard ceiling drops what a producer far too fast would pile up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Sound {

// Where the samples go: the SDL device, or a stand-in of the tests.
class Device {
public:
    virtual ~Device() = default;
    // false with a short reason when there is no device. buffer_samples is the piece asked for,
    // and becomes the one the device takes.
    virtual bool Open(int sample_rate, int& buffer_samples, std::string& error) = 0;
    virtual void Close() = 0;
    virtual size_t Queued() const = 0;  // samples waiting to be played
    virtual bool Queue(const int16_t* samples, size_t count, std::string& error) = 0;
    virtual void Clear() = 0;
    virtual void Play(bool on) = 0;  // starts or pauses the device's consumption
};

// SDL's default playback device, 16-bit signed mono.
std::unique_ptr<Device> Sdl_Device();

struct Output_Config {
    int Sample_Rate = 48000;
    // The device's own buffer: 5 ms at 48 kHz. (SDL's file-writing "disk" driver sleeps a whole
    // number of milliseconds per buffer and runs slow by its oversleep: it gets 20 ms.)
    int Buffer_Samples = 240;
    // Fill level aimed at, measured just before a frame's samples are queued. With one frame
    // (16.7 ms) on top, the device taking its buffer in pieces and the piece it plays, a register
    // write reaches the speaker within about 20 + 16.7 + 2.5 + 5 ms.
    double Target_Ms = 20;
    // The level's distance from the target at which the ratio reaches its limit.
    double Control_Range_Ms = 10;
    // Never more than this waits in the queue; the excess is dropped.
    double Ceiling_Ms = 100;
};

class Output {
public:
    // The ratio's limits: the producer's rate is moved by at most this much either way.
    static constexpr double Max_Adjust = 0.005;

    explicit Output(Output_Config config = {}, std::unique_ptr<Device> device = nullptr);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the device (SDL's by default). false and Last_Error when there is none; the output
    // then stays closed and every push is dropped.
    bool Open();
    void Close();
    bool Is_Open() const { return open_; }

    // One emulated frame's samples. Playback starts once the queue holds the target (and again
    // after the queue ran dry); what does not fit under the ceiling is dropped. While muted or
    // closed nothing is queued.
    void Push_Frame(const int16_t* samples, size_t count);

    // Muted (Limit Speed off, fast-forward): the queue is emptied and pushes are dropped; the
    // producer may stop making samples (Producing()).
    void Set_Muted(bool muted);
    bool Muted() const { return muted_; }
    // Whether pushed samples would be heard: open and not muted.
    bool Producing() const { return open_ && !muted_; }

    // The producer's resampling ratio for its next frame, 1 +- Max_Adjust.
    double Rate_Adjust() const { return adjust_; }

    // What waits in the queue now, in samples and in milliseconds.
    size_t Queue_Fill() const;
    double Fill_Ms() const;
    // Pushes that found the queue empty after playback had started: the device played silence.
    uint64_t Underruns() const { return underruns_; }
    uint64_t Dropped_Samples() const { return dropped_; }
    uint64_t Queued_Samples() const { return queued_total_; }
    // The largest fill right after a push plus the device's buffer: how long at most a sample
    // made in the frame just pushed waits before it is played.
    double Max_Latency_Ms() const;
    const std::string& Last_Error() const { return error_; }
    // As asked for, with the device's buffer once open, and the target and ceiling fitted to it.
    const Output_Config& Config() const { return config_; }

    // Takes one frame from a producer with the audio unit's face (Set_Output_Enabled,
    // Set_Rate_Adjust, Take_Samples): makes it stop producing while nothing would be heard, and
    // otherwise queues what it made and hands it the ratio for the next frame.
    template <class Unit>
    void Pump(Unit& unit)
    {
        unit.Set_Output_Enabled(Producing());
        size_t taken = 0;
        if (!Producing()) {
            // What it made before it stopped would play late.
            while (unit.Take_Samples(pump_buffer_, Pump_Chunk) > 0) {
            }
            return;
        }
        while ((taken = unit.Take_Samples(pump_buffer_, Pump_Chunk)) > 0) Queue_Part(pump_buffer_, taken);
        Frame_Done();
        unit.Set_Rate_Adjust(adjust_);
    }

private:
    static constexpr size_t Pump_Chunk = 2048;

    void Fit_To_Buffer(int buffer_samples);
    size_t Ms_To_Samples(double ms) const;
    void Queue_Part(const int16_t* samples, size_t count);
    void Frame_Done();
    void Start_Frame();
    void Fail(const std::string& error);

    Output_Config asked_;
    Output_Config config_;
    std::unique_ptr<Device> device_;
    bool open_ = false;
    bool muted_ = false;
    bool playing_ = false;
    bool frame_started_ = false;
    double adjust_ = 1.0;
    double smoothed_fill_ = 0;
    uint64_t underruns_ = 0;
    uint64_t dropped_ = 0;
    uint64_t queued_total_ = 0;
    size_t max_after_push_ = 0;
    std::string error_;
    int16_t pump_buffer_[Pump_Chunk] = {};
};

}  // namespace Sound
