#pragma once

#include <QObject>
#include <functional>

namespace velmora::testing {

// Registers a test class of the area's executable; TestMain runs every registered class in turn.
int registerTestClass(const char *name, std::function<QObject *()> factory);

}  // namespace velmora::testing

// Place after the class definition: VELMORA_TEST_CLASS(TestRecordset)
#define VELMORA_TEST_CLASS(Cls)                                                                   \
    static const int velmora_registered_##Cls =                                                   \
        ::velmora::testing::registerTestClass(#Cls, [] { return static_cast<QObject *>(new Cls); });
