/*
 * Holds two independent one-shot stores, a copied contact and a memo text, each in a
 * function-local static optional. A copy or keep call fills a store, and the paste or put call
 * that reads it empties it. Field values travel as text, and memo line ends are kept as CR LF.
 */
#include "core/Copycont.h"

#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include <exception>
#include <optional>

namespace copycont {

namespace {

struct CopiedContact {
  QStringList values;
  QStringList fieldNames;
  QString memo;
};

std::optional<CopiedContact>& copied() {
  static std::optional<CopiedContact> c;
  return c;
}

std::optional<QString>& keptMemo() {
  static std::optional<QString> m;
  return m;
}

QString withCrLf(const QString& text) {
  // CR LF is tried before the lone LF and CR, so "a\r\nb" yields one CR LF, not two.
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
  QString out = text;
  return out.replace(lineEnd, QStringLiteral("\r\n"));
}

bool isEditing(const dbe::Cursor& c) {
  return c.isOpen() && (c.state() == dbe::State::Edit || c.state() == dbe::State::Insert);
}

// Only plain data fields are copied, and of those none whose type is memo, blob or graphic; the
// memo comes separately from the shown text.
bool copiesAsText(const dbe::Field& f) {
  if (f.kind() != dbe::Field::Kind::Data) return false;
  switch (f.type()) {
    case dbe::FieldType::Memo:
    case dbe::FieldType::Blob:
    case dbe::FieldType::Graphic: return false;
    default: return true;
  }
}

// Runs one field write; a failure passes the field over.
template <typename F>
void tryWrite(F&& write) {
  // Only failures derived from std::exception are swallowed; anything else still reaches the
  // caller.
  try {
    write();
  } catch (const std::exception&) {
  }
}

// A widget of any other type gives an empty text, and KeepMemo then keeps that empty string, which
// still counts as kept.
QString memoText(const QWidget* memo) {
  if (const auto* p = qobject_cast<const QPlainTextEdit*>(memo)) return p->toPlainText();
  if (const auto* t = qobject_cast<const QTextEdit*>(memo)) return t->toPlainText();
  return QString();
}

}  // namespace

// ---- contact copy ----------------------------------------------------------------

void CopyContactFields(const dbe::Cursor& contact, const QString& shownMemo) {
  CopiedContact c;
  for (int i = 0; i < contact.fieldCount(); ++i) {
    const dbe::Field& f = contact.field(i);
    if (!copiesAsText(f)) continue;
    c.values << QString::fromStdString(f.asString());
    c.fieldNames << QString::fromStdString(f.name());
  }
  c.memo = withCrLf(shownMemo);
  copied() = std::move(c);
}

bool HasCopiedContact() { return copied().has_value(); }

QStringList CopiedValues() { return copied() ? copied()->values : QStringList(); }

QStringList CopiedFieldNames() { return copied() ? copied()->fieldNames : QStringList(); }

bool PasteContactFields(dbe::Cursor& table, bool blankPersonal, const QDateTime& now) {
  if (!copied() || !isEditing(table)) return false;
  // The copy is taken and the store cleared before any write, so true is returned and the copy is
  // gone even when every field write fails.
  const CopiedContact c = std::move(*copied());
  copied().reset();

  for (qsizetype i = 0; i < c.fieldNames.size(); ++i) {
    // Names and values were appended together in CopyContactFields, so index i pairs each value
    // with its field.
    tryWrite([&] { table.fieldByName(c.fieldNames[i].toStdString()).setAsString(c.values[i].toStdString()); });
  }
  tryWrite([&] { table.fieldByName("Memo").setAsString(c.memo.toStdString()); });
  tryWrite([&] { table.fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(now.date())}); });
  // TimeAdded is stored as milliseconds since midnight; for example, 09:30 gives 34,200,000.
  tryWrite([&] { table.fieldByName("TimeAdded").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()}); });
  if (blankPersonal) {
    for (const char* name : {"FirstName", "LastName", "Dear", "MailAddr"})
      tryWrite([&] { table.fieldByName(name).clear(); });
  }
  return true;
}

// ---- the kept memo ----------------------------------------------------------------

void KeepMemo(const QString& text) { keptMemo() = withCrLf(text); }

void KeepMemo(const QWidget* memo) { KeepMemo(memoText(memo)); }

bool MemoKept() { return keptMemo().has_value(); }

bool PutKeptMemoInField(dbe::Cursor& dataset) {
  // The memo is taken and cleared before the write, so a failed write loses it.
  std::optional<QString> text = std::move(keptMemo());
  keptMemo().reset();
  if (!text) return false;
  try {
    dataset.fieldByName("Memo").setAsString(text->toStdString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void PutKeptMemoInMemo(QWidget* memo) {
  std::optional<QString> text = std::move(keptMemo());
  keptMemo().reset();
  if (!text) return;
  const QString shown = QString(*text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (auto* p = qobject_cast<QPlainTextEdit*>(memo)) p->setPlainText(shown);
  else if (auto* t = qobject_cast<QTextEdit*>(memo)) t->setPlainText(shown);
}

}  // namespace copycont
