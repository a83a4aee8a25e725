// The trace logger's core: the runner's line format, the address range and condition filters, the
// lines kept for a window (the last ones), the file, and labels after the lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver/trace_log.h"
#include "support/scratch_folder.h"

namespace {

Emulation::Trace_Line At(uint16_t pc, uint8_t a, long long cycle) { return {pc, a, 0x01, 0x02, 0x24, 0xFD, cycle}; }

class Trace_Log_Test : public ::testing::Test {
protected:
    void SetUp() override { folder = Test_Support::Make_Scratch_Folder("kestrano-trace") + "/"; }
    void TearDown() override { Test_Support::Remove_Scratch_Folder(folder); }
    std::vector<std::string> Read(const std::string& name)
    {
        std::ifstream in(folder + name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string folder;
};

TEST_F(Trace_Log_Test, LinesHaveTheRunnersFormatAndPassTheRangeAndTheCondition)
{
    EXPECT_EQ(Debug::Trace_Text(At(0xC000, 0x0A, 7), ""), "C000  A:0A X:01 Y:02 P:24 SP:FD CYC:7");
    EXPECT_EQ(Debug::Trace_Text(At(0x8001, 0xFF, 123456789012), "main"),
              "8001  A:FF X:01 Y:02 P:24 SP:FD CYC:123456789012  main");

    Debug::Trace_Log log;
    log.Keep_Lines(true);
    log.Set_Range(0xC000, 0xC0FF);
    uint8_t memory = 0;
    log.Set_Memory([&memory](uint16_t at) { return at == 0x0300 ? memory : uint8_t{0}; });
    std::string error;
    ASSERT_TRUE(log.Set_Condition("A >= $10 && [$0300] == 1", error)) << error;
    struct Case {
        uint16_t pc;
        uint8_t a, memory;
        bool logged;
    };
    const Case cases[] = {{0xC000, 0x10, 1, true},  {0xBFFF, 0x10, 1, false}, {0xC100, 0x10, 1, false},
                          {0xC0FF, 0x20, 1, true},  {0xC010, 0x0F, 1, false}, {0xC010, 0x10, 2, false}};
    long long cycle = 0;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        memory = c.memory;
        log.Instruction(At(c.pc, c.a, ++cycle));
        if (c.logged) expected.push_back(Debug::Trace_Text(At(c.pc, c.a, cycle), ""));
    }
    EXPECT_EQ(log.Take_Lines(), expected);
    EXPECT_TRUE(log.Take_Lines().empty()) << "taken once";
    EXPECT_EQ(log.Logged(), 2);

    EXPECT_FALSE(log.Set_Condition("A ==", error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(log.Set_Condition("  ", error));
    log.Instruction(At(0xC010, 0, 1));
    EXPECT_EQ(log.Take_Lines().size(), 1u) << "an empty condition holds always";
}

TEST_F(Trace_Log_Test, TheWindowKeepsTheLastLinesAndTheFileThemAll)
{
    Debug::Trace_Log log;
    std::string error;
    ASSERT_TRUE(log.Open_File(folder + "trace.txt", error)) << error;
    log.Keep_Lines(true, 3);
    Debug::Labels labels;
    labels.Add_Cpu(0x8004, "loop");
    log.Set_Labels(&labels, nullptr);
    for (int i = 0; i < 10; ++i) log.Instruction(At(static_cast<uint16_t>(0x8000 + i), 0, i));
    EXPECT_TRUE(log.Writing_File());
    log.Flush();
    EXPECT_EQ(Read("trace.txt").size(), 10u) << "flushed while still open";
    ASSERT_TRUE(log.Close_File(error)) << error;
    const std::vector<std::string> written = Read("trace.txt");
    ASSERT_EQ(written.size(), 10u);
    EXPECT_EQ(written[4], "8004  A:00 X:01 Y:02 P:24 SP:FD CYC:4  loop");
    const std::vector<std::string> kept = log.Take_Lines();
    EXPECT_EQ(kept, std::vector<std::string>(written.end() - 3, written.end()));

    // Neither a window nor a file: nothing is made.
    log.Keep_Lines(false);
    log.Instruction(At(0x8000, 0, 0));
    EXPECT_EQ(log.Logged(), 10);
    // A file that cannot be written says so.
    EXPECT_FALSE(log.Open_File(folder + "no/such/folder/trace.txt", error));
    EXPECT_NE(error.find("trace.txt"), std::string::npos) << error;
    EXPECT_FALSE(log.Writing_File());
}

}  // namespace
