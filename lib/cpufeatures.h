// The processor's optional instructions, probed once, for the code paths built for them.
#pragma once

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool pclmul = false;
    bool avx2 = false;    // with the operating system saving the wide registers
    bool bmi2 = false;
    bool sha = false;
    bool vpclmul = false; // carry-less multiplication on 256-bit registers (with avx2)
};

// What this processor offers; the probe runs on the first call only.
const CpuFeatures &cpufeatures();
