#pragma once

#include <atomic>
#include <cstdint>

// The process gate: the user-interface side closes it around every change of samples, key records and
// the program; while it is closed, process returns without touching voices, samples or outputs.
// Closing nests. Closing waits until a running process call has left, without a time limit: process
// never blocks, so the wait lasts at most one block, and nothing is ever freed under a running call.
// process marks itself running before it looks at the counter, and the closing side raises the
// counter before it looks at the mark (both sequentially consistent), so one of them always sees
// the other.
class Norvik_MCPU_Handler {
public:
    Norvik_MCPU_Handler() = default;

    // User-interface side.
    void disableProcess();
    void enableProcess();
    bool isDisabled() const { return counter_.load(std::memory_order_seq_cst) > 0; }

    // Audio side: true when process may render; every call is paired with leaveProcess.
    bool enterProcess();
    void leaveProcess();

    // Whether the last process call ended, or was skipped, with the gate closed.
    bool skipped() const { return skipped_.load(std::memory_order_relaxed); }
    bool inProcess() const { return inProcess_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> counter_{0};
    std::atomic<bool> skipped_{false};
    std::atomic<bool> inProcess_{false};
};
