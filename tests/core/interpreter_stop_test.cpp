// The interpreter's two stops: an undefined opcode and decimal arithmetic show
// their message and end the program without returning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core_fixture.h"

namespace {

using namespace CPU6502;
using Core_Test::Machine_Test;

struct Stop_Case {
    const char* Name;
    std::vector<int> Program;  // at $C000
    const char* Message;       // regular expression for the whole report on standard error
};

const Stop_Case Stop_Cases[] = {
    {"Opcode02", {0xEA, 0x02},
     "Kestrano: Oh my god ! O opcode: 2 tipo, ainda não foi reconhecido/emulado, e não funciona \\.\\.\\.\n"},
    {"OpcodeFF", {0xFF}, "Kestrano: Oh my god ! O opcode: FF tipo, ainda não foi reconhecido/emulado"},
    {"Opcode83", {0xA9, 0x01, 0x83, 0x10}, "Kestrano: Oh my god ! O opcode: 83 tipo,"},
    {"DecimalAdc", {0xF8, 0xA9, 0x01, 0x69, 0x01}, "Kestrano: Not Implemented decimal ADC\n"},
    {"DecimalSbc", {0xF8, 0xE9, 0x01}, "Kestrano: Not implemented decimal SBC\n"},
};

class Stop_Test : public Machine_Test, public ::testing::WithParamInterface<Stop_Case> {};

TEST_P(Stop_Test, ShowsItsMessageWithAnOkButtonAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Stop_Case& c = GetParam();
    int32_t address = 0xC000;
    for (int byte : c.Program) Cpu_Memory[address++] = static_cast<int16_t>(byte);
    PC = 0xC000;
    Toolkit::Headless::On_MsgBox = [](const Toolkit::Headless::Message& m) {
        std::fprintf(stderr, "style %d\n", m.Style);
    };
    std::string expected = std::string(c.Message) + ".*style 0\n";
    EXPECT_EXIT(
        {
            Run_Cycles(100);
            std::fprintf(stderr, "Run_Cycles returned\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(Toolkit::Headless::End_Status), expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, Stop_Test, ::testing::ValuesIn(Stop_Cases),
                         [](const ::testing::TestParamInfo<Stop_Case>& param) { return param.param.Name; });

}  // namespace
