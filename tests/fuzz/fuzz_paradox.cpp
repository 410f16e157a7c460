// Feeds arbitrary bytes to the Paradox reader as a table and memo file.
// Engine errors are the expected answer to damaged input; anything else (a
// crash, a sanitizer report, another exception) is a finding.
#include "FuzzFiles.h"
#include "platform/dbe/foreign/ParadoxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzfiles::place(data, size, "DB", "MB", "\n--MB--\n");
  try {
    dbe::ParadoxReader px(path);
    for (int i = 0; i < px.fieldCount(); ++i) px.field(i);
    int rows = 0;
    for (bool ok = px.first(); ok && rows < 2000; ok = px.next(), ++rows) {
      for (int i = 0; i < px.fieldCount(); ++i) {
        try {
          px.value(i);
          if (px.typeCode(i) == '@') px.timestamp(i);
        } catch (const dbe::ConversionError&) {
        }
      }
    }
  } catch (const dbe::Error&) {
  }
  return 0;
}
