// Input movies: the text format both ways, what a reader refuses, and the runner recording and
// replaying them (from power-on and from an embedded state) to the same pictures.
#include <sys/wait.h>

#include <cstdlib>

#include "driver/movie.h"
#include "driver_fixture.h"

namespace Driver_Test {
namespace {

const std::string Digest(64, 'a');

std::string Movie_Text(const std::string& header_extra, const std::string& frames)
{
    return "version 1\ncartridge game.nes\nsha256 " + Digest + "\nstart power-on\n" + header_extra + "frames\n" + frames;
}

TEST(Movie_Format, WrittenMoviesReadBackTheSame)
{
    Movie::Movie_File movie;
    movie.Cartridge = "nes15-NTSC.nes";
    movie.Sha256 = Digest;
    movie.Core = "orbel";
    movie.Frame_Skip = 3;
    movie.Start_State = {0, 1, 2, 250, 251, 252, 253};
    for (uint8_t b : {0, 0, 0, 8, 8, 0x81, 0x81, 0x81, 0xFF}) Movie::Append_Frame(movie, b);
    ASSERT_EQ(movie.Runs.size(), 4u);
    EXPECT_EQ(movie.Runs[2].Frames, 3);

    const std::string text = Movie::Encode(movie);
    EXPECT_NE(text.find("\n3 NONE\n2 START\n3 A+RIGHT\n1 A+B+SELECT+START+UP+DOWN+LEFT+RIGHT\n"), std::string::npos)
        << text;
    Movie::Movie_File back;
    std::string reason;
    ASSERT_TRUE(Movie::Decode(text, back, reason)) << reason;
    EXPECT_EQ(back.Cartridge, movie.Cartridge);
    EXPECT_EQ(back.Core, "orbel");
    EXPECT_EQ(back.Frame_Skip, 3);
    EXPECT_EQ(back.Start_State, movie.Start_State);
    EXPECT_TRUE(back.Cheats.empty());
    EXPECT_EQ(text.find("cheats"), std::string::npos) << "no line without cheats";
    EXPECT_EQ(Movie::Total_Frames(back), 9);
    // The cheats it was recorded with come back as written.
    movie.Cheats = "SXIOPO C020?42:99";
    ASSERT_TRUE(Movie::Decode(Movie::Encode(movie), back, reason)) << reason;
    EXPECT_EQ(back.Cheats, "SXIOPO C020?42:99");
    const uint8_t expected[] = {0, 0, 0, 8, 8, 0x81, 0x81, 0x81, 0xFF, 0xFF};
    for (long f = 0; f < 10; ++f) EXPECT_EQ(Movie::Buttons_At(back, f), expected[f]) << "frame " << f;
}

// The full console's settings go with its movies (and not into a design-mode movie, which keeps its
// lines as they were).
TEST(Movie_Format, AFullConsoleMovieKeepsItsRegionWarmUpAndMmc3Interrupt)
{
    Movie::Movie_File movie;
    movie.Sha256 = Digest;
    movie.Mode = "full";
    movie.Region = "dendy";
    movie.Warm_Up = true;
    movie.Old_Mmc3_Irq = true;
    Movie::Append_Frame(movie, 0);
    const std::string text = Movie::Encode(movie);
    EXPECT_NE(text.find("\nregion dendy\nwarmup on\nmmc3irq old\n"), std::string::npos) << text;
    Movie::Movie_File back;
    std::string reason;
    ASSERT_TRUE(Movie::Decode(text, back, reason)) << reason;
    EXPECT_EQ(back.Region, "dendy");
    EXPECT_TRUE(back.Warm_Up);
    EXPECT_TRUE(back.Old_Mmc3_Irq);
    // An older movie without the lines leaves them to the player.
    ASSERT_TRUE(Movie::Decode(Movie_Text("mode full\n", ""), back, reason)) << reason;
    EXPECT_EQ(back.Region, "");
    EXPECT_FALSE(back.Warm_Up);
    EXPECT_FALSE(back.Old_Mmc3_Irq);

    movie.Mode = "design";
    const std::string design = Movie::Encode(movie);
    EXPECT_EQ(design.find("region"), std::string::npos) << design;
    EXPECT_EQ(design.find("warmup"), std::string::npos) << design;
}

struct Text_Case {
    const char* Name;
    std::string Text;
    bool Accepted;
    const char* Says;  // part of the reason when refused
};

void PrintTo(const Text_Case& c, std::ostream* out) { *out << c.Name; }

class Movie_Reading : public ::testing::TestWithParam<Text_Case> {};

TEST_P(Movie_Reading, AcceptsWhatItShouldAndSaysWhyNot)
{
    const Text_Case& c = GetParam();
    Movie::Movie_File movie;
    std::string reason;
    EXPECT_EQ(Movie::Decode(c.Text, movie, reason), c.Accepted) << reason;
    if (!c.Accepted) {
        EXPECT_NE(reason.find(c.Says), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Movie, Movie_Reading,
    ::testing::Values(
        Text_Case{"Plain", Movie_Text("", "10 NONE\n5 RIGHT+A\n"), true, ""},
        Text_Case{"CommentsBlanksAndCrLf", "# made by hand\r\n\r\n" + Movie_Text("", "  3   UP  \r\n# x\n"), true, ""},
        Text_Case{"SecondPad", Movie_Text("mode full\n", "3 UP B\n"), true, ""},
        Text_Case{"NoFrames", Movie_Text("", ""), true, ""},
        Text_Case{"UnknownButton", Movie_Text("", "3 JUMP\n"), false, "line 6"},
        Text_Case{"ThirdPad", Movie_Text("", "3 UP B A\n"), false, "buttons"},
        Text_Case{"ZeroCount", Movie_Text("", "0 UP\n"), false, "frame count"},
        Text_Case{"NegativeCount", Movie_Text("", "-4 UP\n"), false, "frame count"},
        Text_Case{"HugeCount", Movie_Text("", "99999999999999 UP\n"), false, "frame count"},
        Text_Case{"TooLongInAll", Movie_Text("", "100000000 UP\n1 A\n"), false, "longer than"},
        Text_Case{"NewerVersion", "version 2\n" + Movie_Text("", ""), false, "newer version"},
        Text_Case{"NoVersion", "sha256 " + Digest + "\nstart power-on\nframes\n", false, "no version"},
        Text_Case{"BadDigest", "version 1\nsha256 xyz\nstart power-on\nframes\n", false, "SHA-256"},
        Text_Case{"NoStart", "version 1\nsha256 " + Digest + "\nframes\n", false, "where it starts"},
        Text_Case{"BadBase64", Movie_Text("start state ab$=\n", ""), false, "base64"},
        Text_Case{"UnknownMode", Movie_Text("mode turbo\n", ""), false, "mode"},
        Text_Case{"Region", Movie_Text("mode full\nregion pal\nwarmup off\nmmc3irq new\n", ""), true, ""},
        Text_Case{"UnknownRegion", Movie_Text("region japan\n", ""), false, "ntsc, pal or dendy"},
        Text_Case{"WarmUpYes", Movie_Text("warmup yes\n", ""), false, "on or off"},
        Text_Case{"Mmc3IrqOldest", Movie_Text("mmc3irq oldest\n", ""), false, "new or old"},
        Text_Case{"Cheats", Movie_Text("cheats SXIOPO 0075:09  C020?42:99\n", ""), true, ""},
        Text_Case{"CheatNoCode", Movie_Text("cheats SXIOPO 2000:01\n", ""), false, "2000:01"},
        Text_Case{"CheatsNone", Movie_Text("cheats\n", ""), false, "names no code"},
        Text_Case{"UnknownLine", Movie_Text("speed 9\n", ""), false, "unknown line"},
        // Every byte of the line shows: a NUL and a stray byte escaped, UTF-8 as it is; the quote closes.
        Text_Case{"UnknownLineWithANul", Movie_Text(std::string("fra\0me 3 \xC3\xA9\xFF\"q\n", 15), ""), false,
                  "unknown line \"fra\\x00me 3 \xC3\xA9\\xFF\\\"q\""}),
    [](const ::testing::TestParamInfo<Text_Case>& param_info) { return std::string(param_info.param.Name); });

#ifdef KESTRANO_RUN_PATH

class Movie_Runner : public Driver_Fixture {
protected:
    std::string Q(const std::string& name) { return "'" + folder + name + "'"; }
    std::string Text(const std::string& name)
    {
        std::ifstream in(folder + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Movie_Runner, ARecordedRunReplaysToTheSamePictures)
{
    const std::string demo = std::string("'") + KESTRANO_DEMO_NES + "'";
    ASSERT_EQ(Run(demo + " --frames 80 --core orbel --press 0:NONE,10:RIGHT,30:UP+A,50:NONE --record " +
                  Q("run.movie") + " --frame-hashes " + Q("pressed.txt")),
              0);
    EXPECT_NE(Text("run.movie").find("\n10 NONE\n20 RIGHT\n20 A+UP\n30 NONE\n"), std::string::npos)
        << Text("run.movie");
    // The movie brings its core along and its length as the frame count.
    ASSERT_EQ(Run(demo + " --replay " + Q("run.movie") + " --frame-hashes " + Q("replayed.txt")), 0);
    EXPECT_EQ(Text("pressed.txt"), Text("replayed.txt"));
}

TEST_F(Movie_Runner, AMovieFromAStateEmbedsItAndReplaysFromThere)
{
    const std::string demo = std::string("'") + KESTRANO_DEMO_NES + "'";
    ASSERT_EQ(Run(demo + " --frames 40 --press 0:NONE,5:LEFT --save-state " + Q("start.state")), 0);
    ASSERT_EQ(Run(demo + " --load-state " + Q("start.state") + " --frames 30 --press 0:LEFT,12:DOWN+B --record " +
                  Q("from.movie") + " --frame-hashes " + Q("continued.txt")),
              0);
    EXPECT_NE(Text("from.movie").find("start state "), std::string::npos);
    ASSERT_EQ(Run(demo + " --replay " + Q("from.movie") + " --frame-hashes " + Q("replayed.txt")), 0);
    EXPECT_EQ(Text("continued.txt"), Text("replayed.txt"));
}

// A movie says the mode it was recorded in: the replay runs there without being told, and a --mode
// that disagrees is refused, as are the options the movie's mode does not take.
TEST_F(Movie_Runner, AMovieReplaysInTheModeItWasRecordedIn)
{
    const std::string nes15 = std::string("'") + KESTRANO_CARTRIDGES_DIR + "/nes15/nes15-NTSC.nes'";
    ASSERT_EQ(Run(nes15 + " --mode full --frames 90 --press 0:NONE,60:START,66:NONE,75:RIGHT,83:NONE --record " +
                  Q("full.movie") + " --frame-hashes " + Q("pressed.txt")),
              0);
    EXPECT_NE(Text("full.movie").find("\nmode full\n"), std::string::npos) << Text("full.movie");
    ASSERT_EQ(Run(nes15 + " --frames 90 --record " + Q("design.movie") + " --frame-hashes " + Q("design.txt")), 0);
    ASSERT_NE(Text("pressed.txt"), Text("design.txt")) << "the two modes must draw differently for this test";

    struct Case {
        const char* Arguments;
        int Status;
        const char* Hashes;  // the run's pictures must equal these
        const char* Says;    // on stderr when refused
    };
    const Case cases[] = {
        {" --replay full.movie", 0, "pressed.txt", ""},
        {" --mode full --replay full.movie", 0, "pressed.txt", ""},
        {" --replay full.movie --wav sound.wav", 0, "pressed.txt", ""},
        {" --replay design.movie", 0, "design.txt", ""},
        {" --mode design --replay full.movie", 2, nullptr, "full console mode (leave out --mode design)"},
        {" --mode full --replay design.movie", 2, nullptr, "design's emulation (leave out --mode full)"},
        {" --replay full.movie --core orbel", 2, nullptr, "--core is not available in the full console mode"},
        {" --replay design.movie --wav sound.wav", 2, nullptr, "--wav needs --mode full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        std::string arguments = c.Arguments;
        for (const char* name : {"full.movie", "design.movie", "sound.wav"})
            if (const size_t at = arguments.find(name); at != std::string::npos)
                arguments.replace(at, std::string(name).size(), Q(name));
        std::remove((folder + "replayed.txt").c_str());
        EXPECT_EQ(Run(nes15 + arguments + " --frame-hashes " + Q("replayed.txt")), c.Status) << Text("stderr.txt");
        if (c.Hashes) {
            EXPECT_EQ(Text("replayed.txt"), Text(c.Hashes));
        } else {
            EXPECT_NE(Text("stderr.txt").find(c.Says), std::string::npos) << Text("stderr.txt");
        }
    }
    EXPECT_GT(Text("sound.wav").size(), 44u) << "the full console's sound of the replay";
}

// A full-console movie replays under the timing, warm-up and interrupt it was recorded with, without
// being told; options that disagree are refused by name.
TEST_F(Movie_Runner, AMovieReplaysInTheRegionItWasRecordedIn)
{
    const std::string nes15 = std::string("'") + KESTRANO_CARTRIDGES_DIR + "/nes15/nes15-NTSC.nes'";
    const std::string press = " --frames 90 --press 0:NONE,60:START,66:NONE,75:RIGHT,83:NONE";
    // The sound shows the timing: 90 frames last 1.8 s under PAL, 1.5 s under NTSC.
    ASSERT_EQ(Run(nes15 + " --mode full --region pal --warmup on" + press + " --record " + Q("pal.movie") +
                  " --frame-hashes " + Q("pal.txt") + " --wav " + Q("pal.wav")),
              0);
    EXPECT_NE(Text("pal.movie").find("\nregion pal\nwarmup on\nmmc3irq new\n"), std::string::npos)
        << Text("pal.movie");
    ASSERT_EQ(Run(nes15 + " --mode full" + press + " --wav " + Q("ntsc.wav")), 0);
    ASSERT_NE(Text("pal.wav"), Text("ntsc.wav")) << "the two timings must sound differently for this test";

    ASSERT_EQ(Run(nes15 + " --replay " + Q("pal.movie") + " --frame-hashes " + Q("replayed.txt") + " --wav " +
                  Q("replayed.wav")),
              0)
        << Text("stderr.txt");
    EXPECT_EQ(Text("replayed.txt"), Text("pal.txt"));
    EXPECT_TRUE(Text("replayed.wav") == Text("pal.wav")) << "the replay's sound is the PAL recording's";
    EXPECT_EQ(Run(nes15 + " --replay " + Q("pal.movie") + " --region ntsc"), 2);
    EXPECT_NE(Text("stderr.txt").find("it was recorded with --region pal"), std::string::npos) << Text("stderr.txt");
    EXPECT_EQ(Run(nes15 + " --replay " + Q("pal.movie") + " --warmup off"), 2);
    EXPECT_NE(Text("stderr.txt").find("it was recorded with --warmup on"), std::string::npos) << Text("stderr.txt");
}

TEST_F(Movie_Runner, RefusedMoviesExitWithTwo)
{
    const std::string demo = std::string("'") + KESTRANO_DEMO_NES + "'";
    Write_Image("game.nes", Ines_Image(Spin));
    ASSERT_EQ(Run(Q("game.nes") + " --frames 5 --record " + Q("game.movie")), 0);
    EXPECT_EQ(Run(demo + " --replay " + Q("game.movie")), 2);
    EXPECT_NE(Text("stderr.txt").find("another cartridge (game.nes)"), std::string::npos) << Text("stderr.txt");

    Write_Image("bad.movie", {'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '7', '\n'});
    EXPECT_EQ(Run(Q("game.nes") + " --replay " + Q("bad.movie")), 2);
    EXPECT_NE(Text("stderr.txt").find("newer version"), std::string::npos) << Text("stderr.txt");
    EXPECT_EQ(Run(Q("game.nes") + " --replay " + Q("game.movie") + " --press 3:A"), 2);
}

#endif

}  // namespace
}  // namespace Driver_Test
