#include "ProcessLimits.h"

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif

#ifdef VELMORA_ASAN
// AddressSanitizer reads these before main: the same bound on memory as the address-space limit,
// checked by its own thread, and allocations past it refused.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=512:max_allocation_size_mb=256";
}
#endif

namespace velmora::jet {

void limitThisProcess(quint64 addressSpaceBytes, int cpuSeconds)
{
#ifndef VELMORA_ASAN
    const rlimit memory{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    setrlimit(RLIMIT_AS, &memory);
#else
    Q_UNUSED(addressSpaceBytes);
#endif
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    // A damaged file must not leave a core dump the size of the memory limit behind.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

}  // namespace velmora::jet
