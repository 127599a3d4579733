#pragma once

// The instruction sets the effect kernels need, asked of the CPU once. askCpu settles every answer
// (call it while setting up, so that the first question is not asked on the audio thread).
#if defined(__x86_64__)
inline bool cpuRunsAvx2() {
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
}
inline bool cpuRunsAvx512() {
    static const bool runs = __builtin_cpu_supports("avx512f");
    return runs;
}
#else
inline bool cpuRunsAvx2() {
    return false;
}
inline bool cpuRunsAvx512() {
    return false;
}
#endif

inline void askCpu() {
    cpuRunsAvx2();
    cpuRunsAvx512();
}
