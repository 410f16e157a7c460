#include "import/Impgen.h"

#include "core/Utility.h"
#include "import/Files.h"
#include "import/SourceTable.h"

#include <QDate>
#include <QFileInfo>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>

namespace obimport {

int SourceType = kOneFieldPerLine;
int SourceFieldCount = 0;
QString CurrentLine;

namespace {

QString trimBoth(const QString& text) { return utility::TrimRightText(utility::TrimLeftText(text)); }

// Takes the LF of a CR LF pair.
void takeLineFeed(FileObject& file) {
  QChar next;
  if (file.PeekChar(next) && next == QLatin1Char('\n')) file.ReadChar(next);
}

// Where a comma-delimited reader stands inside a field.
enum class CsvState { FieldStart, Unquoted, Quoted, QuoteSeen };

// Splits a record into its fields: a field whose first non-blank character is
// a double quote runs to the closing quote, holding commas, line breaks and
// doubled quotes (one quote each); anything after the closing quote up to the
// comma belongs to the field too. Unquoted fields are trimmed.
//
// splitCsvFrom reads the fields from `from` on (the start of a field) with
// the reader's states, character by character; splitCsvInto takes plain
// fields (unquoted, or quoted with nothing else up to the comma and no
// doubled quote) straight from the line, and the rest of the line from the
// first other field on with splitCsvFrom.
void splitCsvFrom(const QString& line, qsizetype from, QStringList& fields) {
  // The field being read; each field is made a string once, at its end.
  QVarLengthArray<QChar, 256> cur;
  bool quoted = false;
  qsizetype closedAt = -1;
  CsvState st = CsvState::FieldStart;
  auto push = [&] {
    qsizetype begin = 0, end = cur.size();
    if (!quoted) {
      while (begin < end && cur[begin].unicode() <= 32) ++begin;
      while (end > begin && cur[end - 1].unicode() <= 32) --end;
    } else if (closedAt >= 0) {
      // What follows the closing quote loses its trailing blanks.
      while (end > closedAt && cur[end - 1].unicode() <= 32) --end;
    }
    fields << (end > begin ? QString(cur.constData() + begin, end - begin) : QString());
    cur.clear();
    quoted = false;
    closedAt = -1;
    st = CsvState::FieldStart;
  };
  const QStringView text(line);
  // The characters from i up to the next `stop` (or the end) as one run.
  auto run = [&](qsizetype& i, QChar stop) {
    qsizetype j = i + 1;
    while (j < text.size() && text.at(j) != stop) ++j;
    cur.append(line.constData() + i, j - i);
    i = j - 1;
  };
  for (qsizetype i = from; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    switch (st) {
      case CsvState::FieldStart:
        if (ch == QLatin1Char('"')) {
          quoted = true;
          st = CsvState::Quoted;
        } else if (ch == QLatin1Char(',')) {
          push();
        } else if (ch.unicode() > 32) {
          cur.append(ch);
          st = CsvState::Unquoted;
        }
        break;
      case CsvState::Unquoted:
        if (ch == QLatin1Char(',')) {
          push();
        } else {
          run(i, QLatin1Char(','));
        }
        break;
      case CsvState::Quoted:
        if (ch == QLatin1Char('"')) {
          st = CsvState::QuoteSeen;
        } else {
          run(i, QLatin1Char('"'));
        }
        break;
      case CsvState::QuoteSeen:
        if (ch == QLatin1Char('"')) {
          cur.append(ch);  // a doubled quote stands for one
          st = CsvState::Quoted;
        } else if (ch == QLatin1Char(',')) {
          if (closedAt < 0) closedAt = cur.size();
          push();
        } else {
          if (closedAt < 0) closedAt = cur.size();
          cur.append(ch);
          st = CsvState::Unquoted;
        }
        break;
    }
  }
  if (st == CsvState::QuoteSeen && closedAt < 0) closedAt = cur.size();
  push();
}

void splitCsvInto(const QString& line, QStringList& fields) {
  const QChar* s = line.constData();
  const qsizetype n = line.size();
  // The list's strings are written over, keeping their room from record to
  // record (a string still shared with a caller is copied first, as usual).
  qsizetype k = 0;
  auto piece = [&](qsizetype begin, qsizetype end) {
    if (k == fields.size()) fields.emplace_back();
    QString& f = fields[k++];
    if (end > begin) f.setUnicode(s + begin, end - begin);
    else f = QString();
  };
  for (qsizetype i = 0;;) {
    qsizetype j = i;
    while (j < n && s[j].unicode() <= 32) ++j;
    qsizetype next;   // the comma after the field, or the end
    if (j < n && s[j] == QLatin1Char('"')) {
      qsizetype close = j + 1;
      while (close < n && s[close] != QLatin1Char('"')) ++close;
      if (close == n || (close + 1 < n && s[close + 1] != QLatin1Char(','))) {
        fields.resize(k);
        splitCsvFrom(line, i, fields);
        return;
      }
      piece(j + 1, close);
      next = close + 1;
    } else {
      next = j;
      while (next < n && s[next] != QLatin1Char(',')) ++next;
      qsizetype end = next;
      while (end > j && s[end - 1].unicode() <= 32) --end;
      piece(j, end);
    }
    if (next >= n) {
      fields.resize(k);
      return;
    }
    i = next + 1;
  }
}

QStringList splitCsv(const QString& line) {
  QStringList fields;
  splitCsvInto(line, fields);
  return fields;
}

}  // namespace

FileObject& SourceFile() {
  static FileObject file(QString(), QStringLiteral("Source file"));
  return file;
}

// ---- reading lines and records ------------------------------------------------

QString ReadSourceLine(FileObject& file, LineMode mode, bool* unterminated, bool* tooLong) {
  if (unterminated) *unterminated = false;
  if (tooLong) *tooLong = false;
  // The characters are gathered here and made a string once.
  struct Line {
    QVarLengthArray<QChar, 512> chars;
    qsizetype size() const { return chars.size(); }
    Line& operator+=(QChar ch) {
      chars.append(ch);
      return *this;
    }
    operator QString() const { return QString(chars.constData(), chars.size()); }
  } line;
  // Characters already decoded are taken from the file's buffer, and the
  // file told how many were taken before anything else reads it.
  struct Input {
    FileObject& file;
    QStringView ready;
    qsizetype taken = 0;
    bool get(QChar& ch) {
      if (taken == ready.size()) {
        sync();
        ready = file.Ready();
        if (ready.isEmpty()) return file.ReadChar(ch);
      }
      ch = ready[taken++];
      return true;
    }
    void sync() {
      if (taken > 0) file.Skip(taken);
      ready = {};
      taken = 0;
    }
    ~Input() { sync(); }
  } in{file, {}};
  QChar ch;
  if (mode == LineMode::Plain || mode == LineMode::Field) {
    const qsizetype limit = mode == LineMode::Plain ? kMaxLineChars : kMaxRecordChars;
    while (line.size() < limit) {
      if (!in.get(ch)) return line;
      const ushort u = ch.unicode();
      if (u == '\r') {
        in.sync();
        takeLineFeed(file);
        return line;
      }
      if (u == '\n' || u == 0x1A) return line;
      line += u < 32 ? QChar(u'\u0020') : ch;
    }
    // A line cut at the limit: a line end right after it belongs to it.
    in.sync();
    if (file.PeekChar(ch)) {
      const ushort u = ch.unicode();
      if (u == '\r' || u == '\n' || u == 0x1A) {
        file.ReadChar(ch);
        if (u == '\r') takeLineFeed(file);
      } else if (mode == LineMode::Field) {
        // Malformed: the rest of the line is passed over, never taken as a line of its own.
        if (tooLong) *tooLong = true;
        while (file.ReadChar(ch)) {
          const ushort v = ch.unicode();
          if (v == '\r') takeLineFeed(file);
          if (v == '\r' || v == '\n' || v == 0x1A) break;
        }
      }
    }
    return line;
  }

  CsvState st = CsvState::FieldStart;
  auto overlong = [&] {
    if (st == CsvState::Quoted) {
      if (unterminated) *unterminated = true;
    } else if (tooLong) {
      *tooLong = true;
    }
  };
  for (;;) {
    // A run of decoded characters that change nothing but the text is taken
    // at once: inside quotes anything but a quote or a control character,
    // outside them anything but a blank, a control character, a quote or a
    // comma (an unquoted field's text).
    if (in.taken < in.ready.size()) {
      const QChar* p = in.ready.data();
      const qsizetype end = std::min(in.ready.size(), in.taken + (kMaxRecordChars + 1 - line.size()));
      qsizetype j = in.taken;
      if (st == CsvState::Quoted) {
        while (j < end && p[j].unicode() >= 32 && p[j].unicode() != '"') ++j;
      } else {
        while (j < end && p[j].unicode() > 32 && p[j].unicode() != '"' && p[j].unicode() != ',') ++j;
        if (j > in.taken) st = CsvState::Unquoted;
      }
      if (j > in.taken) {
        line.chars.append(p + in.taken, j - in.taken);
        in.taken = j;
        if (line.size() > kMaxRecordChars) {
          overlong();
          return line;
        }
        continue;
      }
    }
    if (!in.get(ch)) {
      if (st == CsvState::Quoted && unterminated) *unterminated = true;
      return line;
    }
    const ushort u = ch.unicode();
    if (st == CsvState::Quoted) {
      if (u == '"') {
        st = CsvState::QuoteSeen;
        line += ch;
      } else if (u == '\r' || u == '\n') {
        in.sync();
        if (u == '\r') takeLineFeed(file);
        line += QLatin1Char('\n');
      } else {
        line += u < 32 ? QChar(u'\u0020') : ch;
      }
    } else {
      if (u == '\r' || u == '\n' || u == 0x1A) {
        in.sync();
        if (u == '\r') takeLineFeed(file);
        return line;
      }
      if (u == '"') {
        st = (st == CsvState::FieldStart || st == CsvState::QuoteSeen) ? CsvState::Quoted : CsvState::Unquoted;
      } else if (u == ',') {
        st = CsvState::FieldStart;
      } else if (u <= 32) {
        if (st == CsvState::QuoteSeen) st = CsvState::Unquoted;
      } else {
        st = CsvState::Unquoted;
      }
      line += u < 32 ? QChar(u'\u0020') : ch;
    }
    if (line.size() > kMaxRecordChars) {
      overlong();
      return line;
    }
  }
}

int CountCsvFields(const QString& line) { return static_cast<int>(splitCsv(line).size()); }

QStringList CsvFields(const QString& line) { return splitCsv(line); }

const QString& CsvFieldOf(const QString& line, int n) {
  // The importer asks for several fields of the same record in a row.
  static QString lastLine;
  static QStringList lastFields;
  static bool cached = false;
  static const QString none;
  if (n < 1) return none;
  // The cached copy shares the line's characters while the line is
  // unchanged (any change makes the line a copy of its own), so the same
  // characters at the same place are the same line.
  const bool same = cached && line.size() == lastLine.size() &&
                    (line.constData() == lastLine.constData() || line == lastLine);
  if (!same) {
    lastLine = line;
    splitCsvInto(line, lastFields);   // the list's room kept from record to record
    cached = true;
  }
  return n <= lastFields.size() ? lastFields.at(n - 1) : none;
}

QString CsvField(const QString& line, int n) { return CsvFieldOf(line, n); }

QString TrimmedLineText(const QString& line, int n) {
  QString t = trimBoth(line.left(n));
  if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char('"'))) t.chop(1);
  return t;
}

int CountFirstLineFields() {
  FileObject& f = SourceFile();
  if (f.status != FileObject::kBound) f.Assign();
  if (!f.Reset() || f.status != FileObject::kBound) return 0;
  const QString first = ReadSourceLine(f, LineMode::Record);
  if (f.status != FileObject::kBound) return 0;
  return CountCsvFields(first);
}

bool CheckFieldCounts(const QString& path) {
  FileObject f(path, QStringLiteral("source file"));
  if (!f.Assign() || !f.Reset() || f.status != FileObject::kBound) {
    f.Close();
    return false;
  }
  SourceFieldCount = 0;
  bool result = true;
  while (!f.Eof()) {
    const int count = CountCsvFields(ReadSourceLine(f, LineMode::Record));
    if (count > SourceFieldCount) {
      if (SourceFieldCount != 0) result = false;
      SourceFieldCount = count;
    }
  }
  const bool readOk = f.status == FileObject::kBound;
  f.Close();
  return result && readOk;
}

// ---- detection ----------------------------------------------------------------

bool DetectSourceType(const QString& path, int& type, int& count) {
  FileObject& f = SourceFile();
  f.Close();
  f.name = path;
  f.kind = QStringLiteral("Source file");
  f.status = FileObject::kClosed;

  const QString ext = QFileInfo(path).suffix().toLower();
  bool ok = true;
  if (ext == QLatin1String("dbf") || ext == QLatin1String("db")) {
    type = ext == QLatin1String("dbf") ? kDBaseTable : kParadoxTable;
    count = OpenSourceTable(path, type);
    ok = count >= 0;
  } else {
    count = CountFirstLineFields();
    ok = f.status == FileObject::kBound;
    type = count < 3 ? kOneFieldPerLine : kCommaDelimited;
  }
  f.Close();
  f.status = FileObject::kClosed;
  if (!ok) {
    count = 0;
    return false;
  }
  SourceType = type;
  SourceFieldCount = count;
  return true;
}

int OpenSourceTable(const QString& path, int type) {
  try {
    tblsource().open(path, type);
    return tblsource().fieldCount();
  } catch (const std::exception& e) {
    tblsource().close();
    ShowFileError(QStringLiteral("Unable to open the Source file called ") + path + QStringLiteral("\n\n") +
                  QString::fromStdString(e.what()));
    return -1;
  }
}

void CloseImportFiles() {
  SourceFile().Close();
  SourceFile().status = FileObject::kClosed;
  tblsource().close();
}

// ---- samples ------------------------------------------------------------------

QString LineSample(int position, int n) {
  FileObject& f = SourceFile();
  if (f.status != FileObject::kBound) f.Assign();
  if (!f.Reset() || f.status != FileObject::kBound) return QString();
  for (int k = 0; k < position - 3; ++k) {
    if (f.Eof()) return QString();
    ReadSourceLine(f);
  }
  const int marked = std::min(position, 3);
  for (int k = 1; k <= n; ++k) {
    if (f.Eof()) return QString();
    QString line = ReadSourceLine(f);
    if (k == marked) line += QStringLiteral("  <<<<<<");
    if (k == n) return TrimmedLineText(line, static_cast<int>(line.size()));
  }
  return QString();
}

QString CsvSample(int fieldNumber, int n) {
  FileObject& f = SourceFile();
  if (f.status != FileObject::kBound) f.Assign();
  if (!f.Reset() || f.status != FileObject::kBound) return QString();
  QString line;
  for (int k = 0; k < n; ++k) {
    if (f.Eof()) return QString();
    line = ReadSourceLine(f, LineMode::Record);
  }
  return n > 0 ? CsvField(line, fieldNumber) : QString();
}

QString TableValueText(const dbe::Value& value, dbe::FieldType type) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    QString text = QString::fromStdString(*s);
    if (type == dbe::FieldType::Memo) {
      for (qsizetype k = 0; k < text.size(); ++k) {
        if (text.at(k) == QLatin1Char('\r') || text.at(k) == QLatin1Char('\n')) {
          text.truncate(k);
          break;
        }
      }
    }
    return text;
  }
  if (const auto* i = std::get_if<int64_t>(&value)) return QString::number(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    if (type == dbe::FieldType::DateTime) {
      return utility::dateOfDay(static_cast<int>(*d)).toString(utility::ShortDateFormat());
    }
    QString text = QString::number(*d, 'f', 2);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.')))) {
      text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
  }
  if (const auto* date = std::get_if<dbe::Date>(&value)) {
    return utility::dateOfDay(date->day).toString(utility::ShortDateFormat());
  }
  if (const auto* time = std::get_if<dbe::Time>(&value)) {
    return QTime::fromMSecsSinceStartOfDay(time->ms).toString(utility::LongTimeFormat());
  }
  return QString();
}

QString TableFieldAsText(int fieldIndex, int n) {
  SourceTable& t = tblsource();
  if (!t.isOpen()) return QString();
  try {
    if (n > 0) {
      t.first();
      for (int k = 1; k < n && !t.eof(); ++k) t.next();
    }
    if (t.eof() || fieldIndex < 0 || fieldIndex >= t.fieldCount()) return QString();
    return TableValueText(t.value(fieldIndex), t.fieldDef(fieldIndex).type);
  } catch (const dbe::Error&) {
    // A sample only shows what can be read; the import reports the damage.
    return QString();
  }
}

}  // namespace obimport
