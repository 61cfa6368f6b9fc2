#pragma once

#include <QtGlobal>

namespace velmora::jet {

// Limits what this process may take: at most addressSpaceBytes of memory and cpuSeconds of
// processor time; past them the system ends it. POSIX: setrlimit (the address-space limit is left
// out in a build with AddressSanitizer, which reserves far more address space than it uses; its
// own RSS limit stands in). Windows: a job object with the same two limits.
void limitThisProcess(quint64 addressSpaceBytes, int cpuSeconds);

}  // namespace velmora::jet
