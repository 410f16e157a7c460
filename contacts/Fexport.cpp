/*
 * Writes the rows of a contact cursor to a comma- or tab-delimited text file, a WordPerfect merge
 * file or a dBase table, and provides the two dialogs that start it. ExportContacts picks one
 * writer by format. Each writer resolves its fields once, then steps the cursor from first() to
 * eof() under a Walk, which turns controls off, reads in batches and returns the cursor to its row
 * when it goes out of scope. The text writer fills one buffer through TextOut and writes it in
 * large pieces, and the file takes its name only after every write succeeded. TfrmExport asks for
 * the format and a save path, and Export1Click opens it with the main window's change tracking
 * paused.
 */
#include "contacts/Fexport.h"

#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "letters/Mmwpmrge.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/dbe/foreign/ForeignIo.h"
#include "platform/sys/SaveFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "core/Utility.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string_view>
#include <vector>

namespace {

QString tr8(const char* text) { return QString::fromUtf8(text); }

const char* const kCaption = "Export contact data fields";
// The order must match fexport::Format (0 to 3), because btOKClick turns the combo index straight
// into a Format.
const char* const kFormats[] = {"Comma-delimited ASCII", "Tab-delimited ASCII", "WordPerfect 6.0 Secondary Mail Merge",
                                "DBase IV format"};
const char* const kSaveTitle = "Export file name";
// Entries of the save dialog's filter; the format's own comes first.
const char* const kFilterAll = "All files|*.*";
const char* const kFilterText = "Text files .txt|*.txt";
const char* const kFilterDbf = "Dbase files .dbf|*.dbf";
const char* const kFilterWp = "WordPerfect Secondary .dat|*.dat";
const char* const kCannotCreateWp = "Unable to create secondary file %1";
// %1 is the path and %2 is the reason the writer gave.
const char* const kCannotWrite = "The export file %1 could not be written: %2";
const char* const kUnwritable =
    "%1 is written, but its character set (Windows-1252) has no place for these characters, written as \"?\": %2";
const char* const kShowFieldsCaption = "Show fields";
const char* const kWpTitle = "WordPerfect Secondary File Format";
constexpr int kHelpContext = 2450;
// The text buffer is written out once it reaches 65536 bytes (1 << 16), so a large export goes to
// disk in a few large writes instead of one write per line.
constexpr int kFlushBytes = 1 << 16;

// Walks a cursor with its controls off, reading `fields` only (all when
// empty) in batches of rows, and puts it back where it stood, reading one
// row at a time again (or as it read before).
class Walk {
 public:
  // The bookmark is taken only when the cursor has a row. On an empty cursor at_ stays invalid, so
  // the destructor does not try to go back.
  Walk(dbe::Cursor& c, const QStringList& fields) : c_(c) {
    readAhead_.emplace(c_, kWalkReadAhead);
    if (!c_.isEmpty()) at_ = c_.bookmark();
    c_.disableControls();
    std::vector<std::string> names;
    for (const QString& n : fields) names.push_back(n.toStdString());
    dbe::setWalkFields(c_, std::move(names));
  }
  // The steps run in reverse order of the constructor. The read-ahead ends before the walk fields
  // are cleared, and controls come back only after the cursor stands on its row again. A bookmark
  // whose row is gone throws, and that is caught.
  ~Walk() {
    readAhead_.reset();
    dbe::setWalkFields(c_, {});
    try {
      if (at_.valid()) c_.gotoBookmark(at_);
    } catch (const std::exception&) {
      // The row is gone: the cursor stays where the walk ended.
    }
    c_.enableControls();
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  // Rows fetched per batch while the walk lasts.
  static constexpr int kWalkReadAhead = 256;
  dbe::Cursor& c_;
  // Optional so that the destructor can end the read-ahead at a chosen point, before the walk
  // fields are reset.
  std::optional<dbe::ReadAheadScope> readAhead_;
  dbe::Bookmark at_;
};

void showWriteError(const QString& path, const QString& reason, QWidget* parent) {
  utility::ShowErrorBox(tr8(kCannotWrite).arg(path, reason), parent);
}

// Names are resolved once, before the walk, so each row reads its fields by pointer. The order
// follows `names`, which is the column order of the header line.
std::vector<dbe::Field*> fieldsOf(dbe::Cursor& source, const QStringList& names) {
  std::vector<dbe::Field*> out;
  for (const QString& n : names) out.push_back(&source.fieldByName(n.toStdString()));
  return out;
}

// Appends one value of a text export line, UTF-8: quoted with every inner
// quote doubled (comma-delimited), or with each tab, line break and CR LF
// made one blank (tab-delimited), so the value keeps its place in the line.
void appendValue(QByteArray& out, std::string_view utf8, fexport::Format format) {
  // Only a value with a byte of 0x80 or more is checked. On the first such byte the value is
  // converted through QString and back. If that changes the bytes, the function recurses on the
  // converted bytes and returns. Otherwise the check stops and the original bytes are written. A
  // pure ASCII value is never converted.
  for (const unsigned char ch : utf8) {
    if (ch >= 0x80) {
      // Bytes that are no UTF-8 are written as the replacement character.
      const QByteArray clean = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
      // The sizes are compared first, so the view of utf8.size() bytes over `clean` never reaches
      // past its end.
      if (clean.size() != qsizetype(utf8.size()) || std::string_view(clean.constData(), utf8.size()) != utf8) {
        appendValue(out, std::string_view(clean.constData(), size_t(clean.size())), format);
        return;
      }
      break;
    }
  }
  const bool comma = format == fexport::Format::Comma;
  const char* const special = comma ? "\"" : "\t\r\n";
  if (comma) out += '"';
  size_t from = 0;
  // Each special character found ends a stretch that is copied as it is, and then its replacement
  // is written. For tab-delimited text, \r followed by \n moves `at` past the \n, so "a\r\nb"
  // becomes "a b" and not "a  b". For comma-delimited text, say "x" becomes "say ""x""" inside the
  // outer quotes.
  for (size_t at; (at = utf8.find_first_of(special, from)) != std::string_view::npos; from = at + 1) {
    out.append(utf8.data() + from, qsizetype(at - from));
    if (comma) {
      out += "\"\"";
    } else {
      out += ' ';
      if (utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') ++at;
    }
  }
  // The tail after the last special character, or the whole value when there is none.
  out.append(utf8.data() + from, qsizetype(utf8.size() - from));
  if (comma) out += '"';
}

char separator(fexport::Format format) { return format == fexport::Format::Comma ? ',' : '\t'; }

// A text file written in large pieces, each checked, beside the chosen name:
// it takes that name only when written whole, so a run that fails (a full
// disk) leaves an earlier file of that name as it was and no cut one. Lines
// are made in line(), or straight in buffer() and ended with endLine().
class TextOut {
 public:
  bool open(const QString& path) {
    file_.setFileName(path);
    return sys::openWhole(file_, &reason_);
  }
  bool line(const QString& text) {
    buf_ += text.toUtf8();
    return endLine();
  }
  QByteArray& buffer() { return buf_; }
  // The buffer is written only when it reaches kFlushBytes. Below that size a line costs no write,
  // and the method still returns false once an earlier write has failed.
  bool endLine() {
    buf_ += "\r\n";
    return buf_.size() < kFlushBytes || flush();
  }
  bool flush() {
    // failed_ is sticky: after one failed write no further write is tried, and every later call
    // returns false.
    if (buf_.isEmpty() || failed_) return !failed_;
    failed_ = !sys::writeWhole(file_, buf_, &reason_);
    // The buffer is cleared in place, so the reference that buffer() handed out stays valid for
    // the following lines.
    buf_.clear();
    return !failed_;
  }
  // Puts the file in place when every line went; else drops it.
  bool close() {
    // The buffered tail is written before the commit. If either step fails, cancelWriting drops
    // the partial file.
    if (flush() && sys::commitWhole(file_, &reason_)) return true;
    file_.cancelWriting();
    return false;
  }
  QString reason() const { return reason_; }

 private:
  sys::SaveFile file_;
  QByteArray buf_;
  QString reason_;
  bool failed_ = false;
};

bool exportText(dbe::Cursor& source, fexport::Format format, const QString& path, QWidget* parent) {
  const QStringList names = fexport::ExportedFields(source);
  const std::vector<dbe::Field*> fields = fieldsOf(source, names);
  TextOut out;
  if (!out.open(path)) {
    showWriteError(path, out.reason(), parent);
    return false;
  }
  // The header line is built by ExportLine, so field names are quoted and escaped exactly as the
  // values are.
  bool ok = out.line(fexport::ExportLine(names, format));
  {
    // The Walk lives in this block only, so the cursor is back on its row, with controls on,
    // before the file is closed and any error box appears.
    Walk walk(source, names);
    // Values are appended straight into TextOut's buffer. endLine then adds CR LF and may write
    // the buffer out.
    QByteArray& line = out.buffer();
    const char sep = separator(format);
    // The comma expression calls first() only when the header was written and the cursor has rows.
    // `more` then holds each next() result, and a failed write ends the loop at once.
    for (bool more = ok && !source.isEmpty() && (source.first(), true); ok && more && !source.eof();
         more = source.next()) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += sep;
        // When the field offers its stored text, that text is used. Otherwise asString() supplies
        // the value.
        if (const std::string* text = fields[i]->storedText()) appendValue(line, *text, format);
        else appendValue(line, fields[i]->asString(), format);
      }
      ok = out.endLine();
    }
  }
  ok = ok && out.close();   // a file dropped unclosed never takes the name
  if (!ok) showWriteError(path, out.reason(), parent);
  return ok;
}

// The characters of `text` the merge file's character set (Windows-1252)
// lacks, added to `lost` once each: they are written as "?".
void noteUnwritable(const std::string& text, QString& lost) {
  // ASCII characters are skipped. Every other code point is encoded alone, and a result of "?"
  // means Windows-1252 has no place for it (Ω, for example). Each such character is added once,
  // because `lost` is searched first.
  for (const char32_t c : QString::fromStdString(text).toUcs4()) {
    if (c < 0x80) continue;
    const QString one = QString::fromUcs4(&c, 1);
    if (dbe::foreign::encodeCp1252(one.toStdString()) == "?" && !lost.contains(one)) lost += one;
  }
}

bool exportWordPerfect(dbe::Cursor& source, const QString& path, QWidget* parent) {
  const QStringList names = fexport::ExportedFields(source);
  const std::vector<dbe::Field*> fields = fieldsOf(source, names);
  if (!CreateWpMergeFile(path)) {
    // The merge file is closed even when creating it failed, before the error box appears.
    CloseWpMergeFile();
    utility::ShowErrorBox(tr8(kCannotCreateWp).arg(path), parent);
    return false;
  }
  bool ok = true;
  QString lost;   // characters written as "?"
  {
    Walk walk(source, names);
    ui::HourGlass wait;
    for (bool more = !source.isEmpty() && (source.first(), true); ok && more && !source.eof(); more = source.next()) {
      // Each row opens a new merge record. Its fields are written in ExportedFields order, which
      // is the numbering that WpFieldDefinitions shows.
      ok = NextWpMergeRecord();
      for (auto it = fields.begin(); ok && it != fields.end(); ++it) {
        const std::string text = (*it)->asString();
        noteUnwritable(text, lost);
        ok = WriteWpMergeField(QByteArray::fromStdString(dbe::foreign::encodeCp1252(text)));
      }
    }
  }
  // Close always runs, even after a failed write, and a failed close also fails the export. The
  // reason comes from WpMergeFileError.
  ok = CloseWpMergeFile() && ok;
  if (!ok) showWriteError(path, WpMergeFileError(), parent);
  else if (!lost.isEmpty())
    ui::messageBox(tr8(kUnwritable).arg(path, lost), QString(), ui::Icon::Warning, ui::Buttons::Ok, ui::Sound::None,
                   parent);
  return ok;
}

// Unlike the other formats, the dBase export takes every schema field, including the ones
// IsExportableField excludes, and it writes typed values. Any exception from creating, filling or
// closing the table is shown and ends the export with false.
bool exportDbase(dbe::Cursor& source, const QString& path) {
  try {
    const dbe::TableSchema schema = source.schema();
    dbe::DbfFile dbf = dbe::DbfFile::create(path.toStdString(), dbe::DbfFile::exportFields(schema.fields));
    std::vector<dbe::Field*> fields;
    for (const dbe::FieldDef& def : schema.fields) fields.push_back(&source.fieldByName(def.name));
    {
      // An empty field list makes the walk read every field, which is what this writer needs.
      Walk walk(source, {});
      for (bool more = !source.isEmpty() && (source.first(), true); more && !source.eof(); more = source.next()) {
        dbf.append();
        for (size_t i = 0; i < fields.size(); ++i) dbf.setValue(static_cast<int>(i), fields[i]->value());
        dbf.post();
      }
    }
    dbf.close();
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

}  // namespace

bool IsExportableField(const QString& name) {
  const QString upper = name.toUpper();
  return upper != QLatin1String("RECNO") && upper != QLatin1String("MEMO") && upper != QLatin1String("MAILADDR") &&
         upper != QLatin1String("SECONDADDR");
}

namespace fexport {

// The names follow the table schema's order, with the excluded fields skipped.
QStringList ExportedFields(const dbe::Cursor& table) {
  QStringList out;
  for (const dbe::FieldDef& def : table.schema().fields) {
    const QString name = QString::fromStdString(def.name);
    if (IsExportableField(name)) out.append(name);
  }
  return out;
}

// Uses the same appendValue as the rows. For example, {"Firstname", "Last name"} in comma format
// gives "Firstname","Last name".
QString ExportLine(const QStringList& items, Format format) {
  QByteArray line;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) line += separator(format);
    const QByteArray item = items[i].toUtf8();
    appendValue(line, std::string_view(item.constData(), size_t(item.size())), format);
  }
  return QString::fromUtf8(line);
}

// For example, fields {"A", "B"} give the title, a blank line, the column heading, "1\tA" and
// "2\tB", joined with \n.
QString WpFieldDefinitions(const QStringList& fields) {
  QStringList lines = {tr8(kWpTitle), QString(), QStringLiteral("Field No\tField name")};
  for (qsizetype i = 0; i < fields.size(); ++i) lines.append(QString::number(i + 1) + QLatin1Char('\t') + fields[i]);
  return lines.join(QLatin1Char('\n'));
}

// A Format outside the four values, such as one cast from an unexpected combo index, falls through
// to false.
bool ExportContacts(dbe::Cursor& source, Format format, const QString& path, QWidget* parent) {
  switch (format) {
    case Format::Comma:
    case Format::Tab: return exportText(source, format, path, parent);
    case Format::WordPerfect: return exportWordPerfect(source, path, parent);
    case Format::DBase: return exportDbase(source, path);
  }
  return false;
}

}  // namespace fexport

// ---- TfrmExport ---------------------------------------------------------------------

TfrmExport::TfrmExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmExport"));
  setWindowTitle(tr8(kCaption));
  setProperty("helpContext", kHelpContext);
  Label1 = new QLabel(QStringLiteral("Format:"), this);
  cbFormat = new QComboBox(this);
  cbFormat->setObjectName(QStringLiteral("cbFormat"));
  for (const char* f : kFormats) cbFormat->addItem(tr8(f));
  Label1->setBuddy(cbFormat);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  btHelp->setObjectName(QStringLiteral("btHelp"));
  btShowFields = new QPushButton(QStringLiteral("Show WordPerfect field definitions"), this);
  btShowFields->setObjectName(QStringLiteral("btShowFields"));

  auto* top = new QHBoxLayout;
  top->addWidget(Label1);
  top->addWidget(cbFormat, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btOK, btCancel, btHelp}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(btShowFields, 0, Qt::AlignLeft);
  layout->addStretch(1);
  layout->addLayout(buttons);

  connect(btOK, &QPushButton::clicked, this, &TfrmExport::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(btShowFields, &QPushButton::clicked, this, &TfrmExport::btShowFieldsClick);
  connect(cbFormat, &QComboBox::currentIndexChanged, this, &TfrmExport::cbFormatChange);
  // Setting index 0 on a combo that is already at 0 may not emit currentIndexChanged, so
  // cbFormatChange is called directly to set the button's visibility.
  cbFormat->setCurrentIndex(0);
  cbFormatChange();
}

void TfrmExport::cbFormatChange() {
  btShowFields->setVisible(cbFormat->currentIndex() == int(fexport::Format::WordPerfect));
}

void TfrmExport::btShowFieldsClick() {
  // Nothing happens until Export1Click has set `contacts`.
  if (!contacts) return;
  TfrmShowFields show(fexport::ExportedFields(*contacts), this);
  show.setFont(font());
  show.exec();
}

void TfrmExport::btOKClick() {
  // A closed cursor also stops the export, because every writer reads its schema and rows.
  if (!contacts || !contacts->isOpen()) return;
  const auto format = fexport::Format(cbFormat->currentIndex());
  QString filter, suffix;
  switch (format) {
    case fexport::Format::Comma:
    case fexport::Format::Tab:
      // Each filter is a "name|pattern" pair, and the pairs are joined with '|'. The chosen
      // format's pair comes first, so it is the one offered.
      filter = tr8(kFilterText) + '|' + kFilterAll + '|' + kFilterDbf + '|' + kFilterWp;
      suffix = QStringLiteral("TXT");
      break;
    case fexport::Format::WordPerfect:
      filter = tr8(kFilterWp) + '|' + kFilterAll + '|' + kFilterText + '|' + kFilterDbf;
      suffix = QStringLiteral("DAT");
      break;
    case fexport::Format::DBase:
      filter = tr8(kFilterDbf) + '|' + kFilterAll + '|' + kFilterText + '|' + kFilterWp;
      suffix = QStringLiteral("DBF");
      break;
  }
  const QString path = ui::getSaveFileName(this, tr8(kSaveTitle), QString(), filter, suffix, true);
  if (path.isEmpty()) return;
  bool ok = false;
  {
    ui::HourGlass wait;
    // Pending events are handled after the hourglass is set and before the export blocks the event
    // loop.
    ui::processMessages();
    ok = fexport::ExportContacts(*contacts, format, path, this);
  }
  // On failure the dialog stays open, so the user can try another file or format.
  if (ok) accept();
}

// ---- TfrmShowFields -------------------------------------------------------------------

TfrmShowFields::TfrmShowFields(const QStringList& fields, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmShowFields"));
  setWindowTitle(tr8(kShowFieldsCaption));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab stops are ten 'x' widths apart, so the names line up after the field numbers.
  Memo1->setTabStopDistance(Memo1->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 10);
  Memo1->setPlainText(fexport::WpFieldDefinitions(fields));
  btCopy = new QPushButton(QStringLiteral("Copy to clipboard"), this);
  btCopy->setObjectName(QStringLiteral("btCopy"));
  btCopy->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btCopy);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addLayout(buttons);
  resize(360, 420);
  connect(btCopy, &QPushButton::clicked, this, &TfrmShowFields::btCopyClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmShowFields::btCopyClick() {
  // The whole text goes to the clipboard, and the dialog then closes as accepted.
  Memo1->selectAll();
  QApplication::clipboard()->setText(Memo1->toPlainText());
  accept();
}

// ---- entry ------------------------------------------------------------------------------

void Export1Click(TfrmMain& main) {
  // No export starts on a missing or closed table, or when a pending edit could not be posted.
  if (!main.tblContact || !main.tblContact->isOpen() || !mainutil::PostPendingEdit(*main.tblContact)) return;
  TfrmExport w(&main);
  ApplyScreenFonts(&w, main.screenFonts, FormShowHint(&main));
  // Set after construction. Both button handlers check it before use.
  w.contacts = main.tblContact.get();
  // Tracking is paused while the modal dialog runs and then set back to the value it had before,
  // not simply turned on.
  const bool tracking = main.trackContactChanges;
  main.trackContactChanges = false;
  w.exec();
  main.trackContactChanges = tracking;
}
