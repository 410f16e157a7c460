#pragma once
// The import program reads its sources and reads and writes its
// specification files through the shared text-file object.
#include "core/Files.h"

namespace obimport {
using files::FileObject;
using files::ShowFileError;
}  // namespace obimport
