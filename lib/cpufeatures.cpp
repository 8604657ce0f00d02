// cpuid and xgetbv, read once.
#include "cpufeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Leaves every flag false unless cpuid reports it, so other architectures and processors without
// leaf 1 get none; cpufeatures() keeps the result in a static for later callers.
CpuFeatures probe()
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    f.pclmul = (c >> 1) & 1;
    f.ssse3 = (c >> 9) & 1;
    f.sse41 = (c >> 19) & 1;
    bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    bool ymmsaved = false;
    if (osxsave && avx) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Both bits 1 and 2 must be set: 7 & 6 is 6, but 3 & 6 is 2, which leaves avx2 and vpclmul
        // false.
        ymmsaved = (lo & 6) == 6;
    }
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = ymmsaved && ((b >> 5) & 1);
        f.bmi2 = (b >> 8) & 1;
        f.sha = (b >> 29) & 1;
        f.vpclmul = f.avx2 && f.pclmul && ((c >> 10) & 1);
    }
#endif
    return f;
}

} // namespace

const CpuFeatures &cpufeatures()
{
    static const CpuFeatures features = probe();
    return features;
}
