/*
 * Collects the test classes in registration order in one list, built on first use because
 * registrations run while static objects are still being initialized.
 */
#include "TestRegistry.h"

#include <utility>
#include <vector>

namespace velmora::testing {

struct Entry {
    const char *name;
    std::function<QObject *()> factory;
};

std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

int registerTestClass(const char *name, std::function<QObject *()> factory)
{
    registry().push_back({name, std::move(factory)});
    return static_cast<int>(registry().size());
}

}  // namespace velmora::testing
