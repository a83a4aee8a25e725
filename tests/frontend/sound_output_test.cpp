// The sound output: its queue and rate control against a device on a simulated clock, and the real
// SDL path through SDL's "dummy" and "disk" drivers, which need no sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/apu.h"
#include "frontend/sound_output.h"
#include "support/scratch_folder.h"

namespace {

constexpr double Frames_Per_Second = 60.0988;

// A device whose consumer takes Buffer_Samples at a time on a clock the test moves; it plays
// silence (and remembers it) when its queue is short.
struct Simulated_Device final : Sound::Device {
    struct Shared {
        std::deque<int16_t> queue;
        bool open = false;
        bool playing = false;
        bool fail_open = false;
        bool fail_queue = false;
        int buffer = 0;
        int rate = 0;
        double clock = 0;      // seconds
        double next_take = 0;  // when the consumer takes its next piece
        uint64_t played = 0;
        uint64_t silent_pieces = 0;
        // When kept: the time each played sample is heard, from the start of its piece.
        bool keep_heard = false;
        std::vector<std::pair<double, int16_t>> heard;
    };
    explicit Simulated_Device(Shared& shared) : s(shared) {}

    bool Open(int sample_rate, int& buffer_samples, std::string& error) override
    {
        if (s.fail_open) {
            error = "no sound device: none in the test";
            return false;
        }
        s.open = true;
        s.rate = sample_rate;
        s.buffer = buffer_samples;
        s.next_take = s.clock;
        return true;
    }
    void Close() override { s.open = false; }
    size_t Queued() const override { return s.queue.size(); }
    bool Queue(const int16_t* samples, size_t count, std::string& error) override
    {
        if (s.fail_queue) {
            error = "sound stopped: test";
            return false;
        }
        s.queue.insert(s.queue.end(), samples, samples + count);
        return true;
    }
    void Clear() override { s.queue.clear(); }
    void Play(bool on) override { s.playing = on; }

    // Moves the clock on; the consumer runs at speed times the nominal rate.
    static void Advance(Shared& s, double seconds, double speed)
    {
        s.clock += seconds;
        while (s.open && s.next_take <= s.clock) {
            if (s.playing) {
                const size_t take = std::min<size_t>(s.queue.size(), static_cast<size_t>(s.buffer));
                if (take < static_cast<size_t>(s.buffer)) ++s.silent_pieces;
                for (size_t i = 0; s.keep_heard && i < take; ++i)
                    s.heard.emplace_back(s.next_take + static_cast<double>(i) / s.rate, s.queue[i]);
                s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<ptrdiff_t>(take));
                s.played += take;
            }
            s.next_take += s.buffer / (s.rate * speed);
        }
    }

    Shared& s;
};

// A producer with the audio unit's output face, making a square wave at the ratio it is given.
struct Tone_Unit {
    bool enabled = true;
    double adjust = 1.0;
    double carry = 0;
    std::vector<int16_t> made;
    size_t next = 0;
    uint64_t phase = 0;

    void Set_Output_Enabled(bool on) { enabled = on; }
    void Set_Rate_Adjust(double factor) { adjust = std::clamp(factor, 0.995, 1.005); }
    // One emulated frame of the console: 48,000 / 60.0988 samples at the current ratio.
    void Run_Frame()
    {
        if (!enabled) return;
        carry += 48000.0 / Frames_Per_Second * adjust;
        const auto count = static_cast<size_t>(carry);
        carry -= static_cast<double>(count);
        for (size_t i = 0; i < count; ++i, ++phase) made.push_back((phase / 55) % 2 != 0 ? 4000 : -4000);
    }
    size_t Take_Samples(int16_t* out, size_t max)
    {
        const size_t n = std::min(max, made.size() - next);
        std::copy_n(made.begin() + static_cast<ptrdiff_t>(next), n, out);
        next += n;
        if (next == made.size()) {
            made.clear();
            next = 0;
        }
        return n;
    }
};

struct Paced_Run {
    size_t min_fill = SIZE_MAX, max_fill = 0;
    double last_adjust = 1;
    uint64_t underruns = 0, dropped = 0, silent_pieces = 0, played = 0;
    double latency_ms = 0;
};

// Seconds of frames from a producer whose frames come `producer` times as fast as the nominal
// 60.0988 a second, to a consumer at `consumer` times the nominal rate; fill levels are recorded
// after the first `settle` seconds.
Paced_Run Run_Paced(double seconds, double producer, double consumer, double settle, Sound::Output_Config config = {})
{
    Simulated_Device::Shared shared;
    Sound::Output output(config, std::make_unique<Simulated_Device>(shared));
    EXPECT_TRUE(output.Open());
    Tone_Unit unit;
    Paced_Run run;
    const double frame = 1.0 / (Frames_Per_Second * producer);
    const auto frames = static_cast<long>(seconds / frame);
    uint64_t silent_before = 0;
    for (long f = 0; f < frames; ++f) {
        unit.Run_Frame();
        output.Pump(unit);
        Simulated_Device::Advance(shared, frame, consumer);
        if (f * frame < settle) {
            silent_before = shared.silent_pieces;
            continue;
        }
        run.min_fill = std::min(run.min_fill, output.Queue_Fill());
        run.max_fill = std::max(run.max_fill, output.Queue_Fill());
    }
    run.last_adjust = output.Rate_Adjust();
    run.underruns = output.Underruns();
    run.dropped = output.Dropped_Samples();
    run.silent_pieces = shared.silent_pieces - silent_before;
    run.played = shared.played;
    run.latency_ms = output.Max_Latency_Ms();
    return run;
}

TEST(Sound_Output, RateControlKeepsTheFillBoundedWithTheProducerOffByUpToHalfAPercent)
{
    struct Case {
        double producer;
        double expected_adjust;  // the ratio that makes up for it
    };
    const Case cases[] = {{1.0, 1.0}, {1.003, 1 / 1.003}, {0.997, 1 / 0.997}, {1.0045, 1 / 1.0045}, {0.9955, 1 / 0.9955}};
    const Sound::Output_Config config;
    const size_t target = static_cast<size_t>(config.Target_Ms * 48);
    const size_t range = static_cast<size_t>(config.Control_Range_Ms * 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producer);
        const Paced_Run run = Run_Paced(120, c.producer, 1.0, 20);
        EXPECT_EQ(run.underruns, 0u);
        EXPECT_EQ(run.dropped, 0u);
        EXPECT_EQ(run.silent_pieces, 0u);
        // The level, read between pushes and pieces, stays within the control range of the target
        // (a piece and a frame either way).
        EXPECT_LE(run.max_fill, target + range + 240 + 800);
        EXPECT_GE(run.min_fill, 1u);
        EXPECT_NEAR(run.last_adjust, c.expected_adjust, 0.0008);
    }
}

TEST(Sound_Output, LatencyFromAFrameToTheSpeakerStaysUnderFiftyMilliseconds)
{
    const Paced_Run run = Run_Paced(30, 1.0, 1.0, 5);
    EXPECT_GT(run.latency_ms, 20.0);
    EXPECT_LE(run.latency_ms, 50.0);
}

TEST(Sound_Output, ProducerBeyondTheControlRangeIsBoundedByTheCeiling)
{
    struct Case {
        double producer;
        bool drops;
        bool underruns;
    };
    // 2% fast drops the excess at the ceiling; 2% slow runs dry now and then; ten times too fast
    // (no speed limit, output left unmuted) never piles up either.
    const Case cases[] = {{1.02, true, false}, {0.98, false, true}, {10.0, true, false}};
    const Sound::Output_Config config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producer);
        const Paced_Run run = Run_Paced(30, c.producer, 1.0, 0);
        EXPECT_LE(run.max_fill, static_cast<size_t>(config.Ceiling_Ms * 48));
        EXPECT_EQ(run.dropped > 0, c.drops);
        EXPECT_EQ(run.underruns > 0, c.underruns);
        EXPECT_TRUE(c.producer < 1 || run.last_adjust == 0.995);
    }
}

TEST(Sound_Output, PlaybackStartsAtTheTargetAndMutingEmptiesTheQueue)
{
    Simulated_Device::Shared shared;
    Sound::Output output({}, std::make_unique<Simulated_Device>(shared));
    ASSERT_TRUE(output.Open());
    Tone_Unit unit;
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_FALSE(shared.playing);  // 798 samples are less than the 20 ms aimed at
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_TRUE(shared.playing);
    EXPECT_EQ(output.Queue_Fill(), 1597u);  // 48,000 / 60.0988 a frame

    output.Set_Muted(true);
    EXPECT_EQ(output.Queue_Fill(), 0u);
    EXPECT_FALSE(shared.playing);
    EXPECT_FALSE(output.Producing());
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_FALSE(unit.enabled);  // the producer stops making samples while nothing is heard
    EXPECT_EQ(output.Queue_Fill(), 0u);
    for (int f = 0; f < 1000; ++f) output.Push_Frame(std::vector<int16_t>(800, 1).data(), 800);
    EXPECT_EQ(output.Queue_Fill(), 0u);

    output.Set_Muted(false);
    output.Pump(unit);
    EXPECT_TRUE(unit.enabled);
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_GE(output.Queue_Fill(), 798u);
    EXPECT_LE(output.Queue_Fill(), 799u);
    EXPECT_FALSE(shared.playing);
}

TEST(Sound_Output, NoDeviceOrAFailedQueueLeavesTheOutputClosedWithAReason)
{
    Simulated_Device::Shared shared;
    shared.fail_open = true;
    Sound::Output output({}, std::make_unique<Simulated_Device>(shared));
    EXPECT_FALSE(output.Open());
    EXPECT_FALSE(output.Is_Open());
    EXPECT_EQ(output.Last_Error(), "no sound device: none in the test");
    Tone_Unit unit;
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_FALSE(unit.enabled);

    shared.fail_open = false;
    ASSERT_TRUE(output.Open());
    EXPECT_EQ(output.Last_Error(), "");
    shared.fail_queue = true;
    unit.Set_Output_Enabled(true);
    unit.Run_Frame();
    output.Pump(unit);
    EXPECT_FALSE(output.Is_Open());
    EXPECT_FALSE(shared.open);
    EXPECT_EQ(output.Last_Error(), "sound stopped: test");
}

// The audio unit itself behind the output: a pulse started by register writes at points of a frame
// is heard, on the simulated device's clock, within 50 ms of the frame that made it, and the
// unit's ratio keeps the queue on target over a minute.
TEST(Sound_Output, AWriteToTheAudioUnitIsHeardWithinFiftyMilliseconds)
{
    constexpr double Cycles_Per_Frame = Console::Apu::Cpu_Hz / Frames_Per_Second;
    for (const double at : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE(at);
        Simulated_Device::Shared shared;
        shared.keep_heard = true;
        Sound::Output output({}, std::make_unique<Simulated_Device>(shared));
        ASSERT_TRUE(output.Open());
        Console::Apu apu;
        apu.Power_On();
        const double frame = 1.0 / Frames_Per_Second;
        double cycles = 0;
        double write_time = -1;
        const long write_frame = 120;
        for (long f = 0; f < 240; ++f) {
            // The window emulates a frame in a burst at its start, then waits.
            const double start = static_cast<double>(f) * frame;
            cycles += Cycles_Per_Frame;
            const auto whole = static_cast<long>(cycles);
            cycles -= static_cast<double>(whole);
            for (long c = 0; c < whole; ++c) {
                if (f == write_frame && c == static_cast<long>(at * static_cast<double>(whole))) {
                    apu.Write_Register(0x4015, 0x01);
                    apu.Write_Register(0x4000, 0xBF);
                    apu.Write_Register(0x4002, 0xFD);
                    apu.Write_Register(0x4003, 0x00);
                    write_time = start;
                }
                apu.Clock();
            }
            output.Pump(apu);
            Simulated_Device::Advance(shared, frame, 1.0);
        }
        const auto heard = std::find_if(shared.heard.begin(), shared.heard.end(),
                                        [](const std::pair<double, int16_t>& h) { return h.second != 0; });
        ASSERT_NE(heard, shared.heard.end());
        const double latency_ms = (heard->first - write_time) * 1000;
        EXPECT_GT(latency_ms, 0.0);
        EXPECT_LE(latency_ms, 50.0);
        EXPECT_LE(output.Max_Latency_Ms(), 50.0);
        EXPECT_EQ(output.Underruns(), 0u);
        std::printf("write at %.3f of the frame: heard after %.1f ms\n", at, latency_ms);
    }
}

// SDL reads its driver's name from the environment when its audio starts.
class Sdl_Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Test_Support::Make_Scratch_Folder("kestrano-sound");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        Test_Support::Remove_Scratch_Folder(folder);
    }
    std::string folder;
};

TEST_F(Sdl_Driver, AnUnknownDriverMeansNoSoundWithAMessage)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Sound::Output output;
    EXPECT_FALSE(output.Open());
    EXPECT_FALSE(output.Is_Open());
    EXPECT_EQ(output.Last_Error().rfind("no sound", 0), 0u) << output.Last_Error();
    const std::vector<int16_t> frame(800, 1000);
    output.Push_Frame(frame.data(), frame.size());
    EXPECT_EQ(output.Queue_Fill(), 0u);
}

TEST_F(Sdl_Driver, TheDummyDriverOpensTakesSamplesAndCloses)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Sound::Output output;
    ASSERT_TRUE(output.Open()) << output.Last_Error();
    const std::vector<int16_t> frame(800, 1000);
    output.Push_Frame(frame.data(), frame.size());
    output.Push_Frame(frame.data(), frame.size());
    EXPECT_EQ(output.Queued_Samples(), 1600u);
    EXPECT_GT(output.Queue_Fill(), 0u);
    output.Close();
    EXPECT_FALSE(output.Is_Open());
    // Opens again after a close, as each start of the full console does.
    ASSERT_TRUE(output.Open()) << output.Last_Error();
}

// A paced run of the window's output through the disk driver, which writes what the device plays
// to a file: the file is the tone without gaps, and as long as the run. SOUND_PACED_SECONDS makes
// it longer by hand. The driver takes 20 ms pieces (see Sdl_Device), so the file ends on a whole
// piece: the run's length is compared within 1% and that one piece.
TEST_F(Sdl_Driver, ThePacedDiskDriverFileIsTheToneWithoutGapsAndAsLongAsTheRun)
{
    const std::string file = folder + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const char* seconds_text = std::getenv("SOUND_PACED_SECONDS");
    const double seconds = seconds_text != nullptr ? std::atof(seconds_text) : 3.0;

    using Clock = std::chrono::steady_clock;
    Sound::Output output;
    const auto opened = Clock::now();
    ASSERT_TRUE(output.Open()) << output.Last_Error();
    EXPECT_EQ(output.Config().Buffer_Samples, 960);
    Tone_Unit unit;
    const auto frame = std::chrono::duration<double>(1.0 / Frames_Per_Second);
    const auto frames = static_cast<long>(seconds * Frames_Per_Second);
    double late_ms = 0;  // the most a frame came after its time
    for (long f = 0; f < frames; ++f) {
        const auto due = opened + std::chrono::duration_cast<Clock::duration>(frame * f);
        late_ms = std::max(late_ms, std::chrono::duration<double, std::milli>(Clock::now() - due).count());
        unit.Run_Frame();
        output.Pump(unit);
        std::this_thread::sleep_until(opened + std::chrono::duration_cast<Clock::duration>(frame * (f + 1)));
    }
    const double run = std::chrono::duration<double>(Clock::now() - opened).count();
    output.Close();
    // A frame later than the queue's margin leaves the device without samples whatever the output
    // does: a host that busy says nothing about gaps.
    if (late_ms > output.Config().Target_Ms - 5)
        GTEST_SKIP() << "the host held the paced run back by " << late_ms << " ms";

    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    ASSERT_FALSE(samples.empty());

    const double length = static_cast<double>(samples.size()) / 48000;
    EXPECT_NEAR(length, run, run * 0.01 + 0.020) << "file " << length << " s, run " << run << " s";
    // Silence until the queue first reached its target, then the tone throughout: no run of
    // silence longer than the 55-sample half wave, up to the last frame queued.
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    EXPECT_LT(first - samples.begin(), 48 * 60);
    const size_t start = static_cast<size_t>(first - samples.begin());
    const size_t end = std::min(samples.size(), start + output.Queued_Samples());
    size_t longest_silence = 0, silence = 0;
    for (size_t i = start; i < end; ++i) {
        silence = samples[i] == 0 ? silence + 1 : 0;
        longest_silence = std::max(longest_silence, silence);
    }
    EXPECT_EQ(longest_silence, 0u);
    EXPECT_EQ(output.Underruns(), 0u);
    EXPECT_GT(static_cast<double>(end - start), 0.95 * 48000 * seconds);
    std::printf("disk driver: run %.3f s, file %.3f s, queued %llu samples, dropped %llu, latency at most %.1f ms\n",
                run, length, static_cast<unsigned long long>(output.Queued_Samples()),
                static_cast<unsigned long long>(output.Dropped_Samples()), output.Max_Latency_Ms());
}

}  // namespace
