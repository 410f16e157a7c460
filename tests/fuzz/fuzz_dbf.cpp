// Feeds arbitrary bytes to the dBase reader as a table and memo file. Engine
// errors are the expected answer to damaged input; anything else (a crash, a
// sanitizer report, another exception) is a finding.
#include "FuzzFiles.h"
#include "platform/dbe/foreign/DbfFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzfiles::place(data, size, "DBF", "DBT", "\n--DBT--\n");
  try {
    dbe::DbfFile dbf = dbe::DbfFile::open(path);
    dbf.setShowDeleted(true);
    for (int i = 0; i < dbf.fieldCount(); ++i) dbf.fieldDef(i);
    int rows = 0;
    for (bool ok = dbf.first(); ok && rows < 2000; ok = dbf.next(), ++rows) {
      for (int i = 0; i < dbf.fieldCount(); ++i) {
        try {
          dbf.value(i);
        } catch (const dbe::ConversionError&) {
        }
      }
      dbf.deleted();
    }
  } catch (const dbe::Error&) {
  }
  return 0;
}
