#pragma once
// Shared set-up of the machine-core tests: power-on state, a built opcode
// table, the headless toolkit, and small helpers to place and run code.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "core/interpreter.h"
#include "core/machine.h"
#include "core/opcodes.h"
#include "frontend/toolkit.h"
#include "support/reset_state.h"

namespace Core_Test {

class Machine_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        Test_Support::Reset_Program_State();
        CPU6502::Build_Opcode_Table();
    }

    void TearDown() override { Test_Support::Reset_Program_State(); }
};

// Writes bytes into Cpu_Memory from address on, bypassing the bus.
inline void Poke(int32_t address, std::initializer_list<int> bytes)
{
    for (int byte : bytes) CPU6502::Cpu_Memory[address++] = static_cast<int16_t>(byte);
}

// Runs exactly one instruction (a budget of 1 always does) and returns its cycles.
inline int Run_One_Instruction() { return 1 - CPU6502::Run_Cycles(1); }

}  // namespace Core_Test
