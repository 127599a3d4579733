#include "loopplayer/engine/Norvik_MCPU_Handler.h"

#include <thread>

void Norvik_MCPU_Handler::disableProcess() {
    counter_.fetch_add(1, std::memory_order_seq_cst);
    while (inProcess_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void Norvik_MCPU_Handler::enableProcess() {
    counter_.fetch_sub(1, std::memory_order_seq_cst);
}

bool Norvik_MCPU_Handler::enterProcess() {
    inProcess_.store(true, std::memory_order_seq_cst);
    if (counter_.load(std::memory_order_seq_cst) >= 1) {
        skipped_.store(true, std::memory_order_relaxed);
        inProcess_.store(false, std::memory_order_seq_cst);
        return false;
    }
    skipped_.store(false, std::memory_order_relaxed);
    return true;
}

void Norvik_MCPU_Handler::leaveProcess() {
    skipped_.store(counter_.load(std::memory_order_seq_cst) >= 1, std::memory_order_relaxed);
    inProcess_.store(false, std::memory_order_seq_cst);
}
