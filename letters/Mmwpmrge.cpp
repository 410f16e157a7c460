#include "letters/Mmwpmrge.h"

#include <QFile>

#include <memory>

namespace mmwpmrge {

namespace {

const char kHeader[30] = {'\xFF', 'W', 'P', 'C', 0x1E, 0, 0, 0, 0x01, 0x0A, 0x02, 0x00, 0, 0, 0, 0,
                          0x02,   0,   0x01, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0};
const char kEndOfField[11] = {'\xDE', 0x0A, 0x0A, 0, 0, 0, 0, 0x0A, 0, '\xDE', '\xCC'};
const char kEndOfRecord[11] = {'\xDE', 0x0D, 0x0A, 0, 0, 0, 0, 0x0A, 0, '\xDE', '\xC7'};

struct MergeState {
  std::unique_ptr<QFile> file;
  bool firstRecord = true;
  QString error;
};

MergeState& state() {
  static MergeState s;
  return s;
}

bool writeAll(const QByteArray& bytes) {
  QFile* f = state().file.get();
  if (f && f->write(bytes) == bytes.size()) return true;
  state().error = f ? f->errorString() : QStringLiteral("The merge file is not open.");
  return false;
}

}  // namespace

QByteArray FileHeader() { return QByteArray(kHeader, sizeof kHeader); }
QByteArray EndOfField() { return QByteArray(kEndOfField, sizeof kEndOfField); }
QByteArray EndOfRecord() { return QByteArray(kEndOfRecord, sizeof kEndOfRecord); }

QByteArray ConvertField(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      out += '\x80';
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\xCC';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mmwpmrge

using namespace mmwpmrge;

bool CreateWpMergeFile(const QString& fileName) {
  MergeState& s = state();
  s.firstRecord = true;
  s.file.reset();
  // Unbuffered, so a write that fails is known at once, not at the close.
  s.error.clear();
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    s.error = file->errorString();
    return false;
  }
  s.file = std::move(file);
  return writeAll(FileHeader());
}

bool NextWpMergeRecord() {
  MergeState& s = state();
  const bool first = s.firstRecord;
  s.firstRecord = false;
  return first ? s.file != nullptr : writeAll(EndOfRecord());
}

bool WriteWpMergeField(const QByteArray& text) {
  if (!writeAll(ConvertField(text))) return false;
  return writeAll(EndOfField());
}

bool CloseWpMergeFile() {
  MergeState& s = state();
  if (!s.file) return false;
  const bool ok = s.file->error() == QFileDevice::NoError && s.file->flush();
  s.file->close();
  const bool closed = ok && s.file->error() == QFileDevice::NoError;
  if (!closed && s.error.isEmpty()) s.error = s.file->errorString();
  s.file.reset();
  return closed;
}

QString WpMergeFileError() { return state().error; }
