// Feeds arbitrary bytes to the RTF reader, and what it read to the writer and
// the reader again. Any crash, hang or sanitizer report is a finding.
#include "platform/ui/richtext/RtfReader.h"
#include "platform/ui/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray input;
  input.reserve(qsizetype(size) + 5);
  // Most inputs should be taken as RTF, not as plain text.
  if (size < 5 || std::memcmp(data, "{\\rtf", 5) != 0) input = "{\\rtf1 ";
  input.append(reinterpret_cast<const char*>(data), qsizetype(size));
  QTextDocument doc;
  ui::richtext::readRtf(input, &doc);
  QTextDocument again;
  ui::richtext::readRtf(ui::richtext::writeRtf(doc), &again);
  return 0;
}
