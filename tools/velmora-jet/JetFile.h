#pragma once

#include "ImportSource.h"

#include <memory>

namespace velmora::jet {

// The Access/Jet file (Jet 3 .mdb, Jet 4 .mdb, .accdb) read with libmdb in this process. A
// damaged file can send libmdb into endless loops and allocations: velmora-jet runs this under
// limits of its own, never the import itself. Throws DbError.
std::unique_ptr<import::Source> openJetFileHere(const QString &file);

}  // namespace velmora::jet
