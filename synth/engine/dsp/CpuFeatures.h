#pragma once

// The instruction sets the engine's vector kernels need. Each answer reads the table the runtime
// fills when the library loads: no initialisation guard and no lock, so the audio thread may ask
// on every block.
#if defined(__x86_64__)
inline bool cpuRunsAvx2() {
    return __builtin_cpu_supports("avx2");
}
inline bool cpuRunsAvx2Fma() {
    return cpuRunsAvx2() && __builtin_cpu_supports("fma");
}
inline bool cpuRunsAvx512() {
    return __builtin_cpu_supports("avx512f");
}
inline bool cpuRunsAvx512Dq() {
    return cpuRunsAvx512() && __builtin_cpu_supports("avx512dq");
}
inline bool cpuRunsAvx512Vl() {
    return cpuRunsAvx512() && __builtin_cpu_supports("avx512vl");
}
#else
inline bool cpuRunsAvx2() {
    return false;
}
inline bool cpuRunsAvx2Fma() {
    return false;
}
inline bool cpuRunsAvx512() {
    return false;
}
inline bool cpuRunsAvx512Dq() {
    return false;
}
inline bool cpuRunsAvx512Vl() {
    return false;
}
#endif
