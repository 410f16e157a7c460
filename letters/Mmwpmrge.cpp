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
  QByteArray pending;   // written in pieces of kPiece bytes, each checked
  bool firstRecord = true;
  bool failed = false;
  QString error;
};

constexpr qsizetype kPiece = 1 << 16;

MergeState& state() {
  static MergeState s;
  return s;
}

// Writes what is pending to the file; false (and the reason kept) when the
// file takes less. A failure stays: later writes fail too.
bool flushPending() {
  MergeState& s = state();
  if (!s.file) {
    s.error = QStringLiteral("The merge file is not open.");
    return false;
  }
  if (!s.failed && !s.pending.isEmpty() && s.file->write(s.pending) != s.pending.size()) {
    s.failed = true;
    s.error = s.file->errorString();
  }
  s.pending.clear();
  return !s.failed;
}

bool writeAll(const QByteArray& bytes) {
  MergeState& s = state();
  if (!s.file || s.failed) return flushPending();
  s.pending += bytes;
  return s.pending.size() < kPiece || flushPending();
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
  s.pending.clear();
  s.failed = false;
  s.error.clear();
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    s.error = file->errorString();
    return false;
  }
  s.file = std::move(file);
  // The header goes at once, so a target that takes nothing is known now.
  return writeAll(FileHeader()) && flushPending();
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
  const bool ok = flushPending() && s.file->flush();
  s.file->close();
  const bool closed = ok && s.file->error() == QFileDevice::NoError;
  if (!closed && s.error.isEmpty()) s.error = s.file->errorString();
  s.file.reset();
  return closed;
}

QString WpMergeFileError() { return state().error; }
