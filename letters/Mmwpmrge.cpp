#include "letters/Mmwpmrge.h"

#include "core/Utility.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/sys/SaveFile.h"

#include <QFileInfo>
#include <QPlainTextEdit>

#include <optional>

#include <memory>

namespace mmwpmrge {

namespace {

const char kHeader[30] = {'\xFF', 'W', 'P', 'C', 0x1E, 0, 0, 0, 0x01, 0x0A, 0x02, 0x00, 0, 0, 0, 0,
                          0x02,   0,   0x01, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0};
const char kEndOfField[11] = {'\xDE', 0x0A, 0x0A, 0, 0, 0, 0, 0x0A, 0, '\xDE', '\xCC'};
const char kEndOfRecord[11] = {'\xDE', 0x0D, 0x0A, 0, 0, 0, 0, 0x0A, 0, '\xDE', '\xC7'};

struct MergeState {
  // Written beside its name, which it takes only when closed whole.
  std::unique_ptr<sys::SaveFile> file;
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
  if (!s.failed && !s.pending.isEmpty() && !sys::writeWhole(*s.file, s.pending, &s.error)) s.failed = true;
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
  auto file = std::make_unique<sys::SaveFile>(fileName);
  if (!sys::openWhole(*file, &s.error)) return false;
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
  QString why;
  const bool closed = flushPending() && sys::commitWhole(*s.file, &why);
  if (!closed) {
    if (!s.failed) s.error = why;   // a write's own reason comes first
    s.file->cancelWriting();
  }
  s.file.reset();
  return closed;
}

QString WpMergeFileError() { return state().error; }

// ---- the label data file ---------------------------------------------------------------

namespace mmwpmrge {

namespace {

std::optional<dbe::DbfFile>& labelFile() {
  static std::optional<dbe::DbfFile> file;
  return file;
}

}  // namespace

AddressLines BreakAddressIntoLines(const QString& text) {
  AddressLines out;
  const QString crlf = QStringLiteral("\r\n");
  int entry = 0;
  qsizetype at = 0;   // where the rest of the text starts
  while (at < text.size() && !utility::IsBlankText(text.mid(at))) {
    if (entry == kLabelFields) break;
    const qsizetype end = text.indexOf(crlf, at);
    const QString line = end < 0 ? text.mid(at) : text.mid(at, end - at);
    out.lines[entry++] = utility::TrimLeftText(utility::TrimRightText(line.left(kLabelLineRoom)));
    at = end < 0 ? text.size() : end + 2;
  }
  for (int i = 0; i < kLabelFields; ++i) {
    if (out.lines[i].isEmpty()) continue;
    ++out.count;
    out.used = i + 1;
  }
  return out;
}

QStringList LabelRowFields(const AddressLines& address, const QString& comment, int position) {
  if (address.count == 0 || address.count == kLabelFields) return {};
  QStringList fields;
  for (int i = 0; i < address.used; ++i) fields << address.lines[i];
  if (comment.isEmpty() || address.used == kLabelFields) return fields;
  int at = -1;   // the comment's place among the fields
  switch (position) {
    case BeforeFirst: at = 0; break;
    case AfterFirst:
    case AfterSecond:
    case AfterThird:
    case AfterFourth: at = position <= address.used ? position : -1; break;
    case AfterLast: at = address.used; break;
    case BeforeLast: at = address.used - 1; break;
    default: break;
  }
  if (at >= 0) fields.insert(at, comment);
  return fields;
}

QString LabelFieldName(int index) { return QStringLiteral("Field_%1").arg(index + 1); }

}  // namespace mmwpmrge

bool CreateLabelDataFile(const QString& fileName) {
  using mmwpmrge::labelFile;
  labelFile().reset();
  std::vector<dbe::DbfFile::Field> fields;
  for (int i = 0; i < mmwpmrge::kLabelFields; ++i)
    fields.push_back({mmwpmrge::LabelFieldName(i).toStdString(), 'C', mmwpmrge::kLabelFieldBytes, 0});
  try {
    // The new file is written under another name and takes the place of an
    // earlier one only when it is closed whole, so a run that cannot be
    // written (a full disk) leaves the earlier file as it was. A folder at
    // that name cannot be replaced.
    if (QFileInfo(fileName).isDir()) return false;
    labelFile().emplace(dbe::DbfFile::create(fileName.toStdString(), fields, dbe::DbfFile::Level::DBase4,
                                             dbe::DbfFile::TextEncoding::Utf8));
    return true;
  } catch (const std::exception&) {
    labelFile().reset();
    return false;
  }
}

bool AppendLabelDataRow(const QString& address, const QString& comment, int position) {
  using namespace mmwpmrge;
  const QStringList fields = LabelRowFields(BreakAddressIntoLines(address), comment.left(kLabelLineRoom), position);
  if (fields.isEmpty()) return true;
  if (!labelFile()) return false;
  try {
    dbe::DbfFile& file = *labelFile();
    file.append();
    for (int i = 0; i < fields.size() && i < kLabelFields; ++i)
      file.setValue(i, dbe::Value(fields[i].left(kLabelLineRoom).toStdString()));
    file.post();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CloseLabelDataFile() {
  auto& file = mmwpmrge::labelFile();
  if (!file) return false;
  bool closed = true;
  try {
    file->close();
  } catch (const std::exception&) {
    closed = false;
  }
  file.reset();
  return closed;
}

void LoadAddressIntoMemo(const QString& text, QPlainTextEdit* memo) {
  if (!memo) return;
  memo->clear();
  const mmwpmrge::AddressLines lines = mmwpmrge::BreakAddressIntoLines(text);
  for (int i = 0; i < lines.used; ++i) memo->appendPlainText(lines.lines[i]);
}
