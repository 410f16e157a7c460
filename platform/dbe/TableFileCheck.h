#pragma once
// A table file looked at before it becomes a table of a data folder.
#include "platform/dbe/Types.h"

#include <string>

namespace dbe {

// A table file that no program uses (a copy staged for a restore): the name
// it was made under ("CONTACT"; empty when the file names none) and its
// structure. CorruptTable, with the reason, when the file is not a table
// file of this engine; TableNotFound when there is no file.
// `structureProblem` is empty when the file holds exactly the tables and
// indexes the engine makes for that structure, defined as it defines them;
// else it names what differs (a trigger, a view, another table or index, a
// changed definition).
struct TableFileFacts {
  std::string name;
  TableSchema schema;
  std::string structureProblem;
};
TableFileFacts inspectTableFile(const std::string& path);

// SQLite's check of every page, cell and record of the file and of the
// structure of its b-trees (its quick check: the entries of an index are not
// compared with the rows). Empty when it passes, else what it found. Opens
// the file read-only on a connection of its own, so it may run on another
// thread while the program goes on.
std::string checkFilePages(const std::string& path);

}  // namespace dbe
