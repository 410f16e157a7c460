#pragma once
// A table file looked at before it becomes a table of a data folder.
#include "platform/dbe/Types.h"

#include <string>

namespace dbe {

// A table file that no program uses (a copy staged for a restore): the name
// it was made under ("CONTACT"; empty when the file names none) and its
// structure, read after SQLite's integrity check of the whole file passed.
// CorruptTable, with the reason, when the file is not a table file of this
// engine or the check finds damage; TableNotFound when there is no file.
struct TableFileFacts {
  std::string name;
  TableSchema schema;
};
TableFileFacts inspectTableFile(const std::string& path);

}  // namespace dbe
