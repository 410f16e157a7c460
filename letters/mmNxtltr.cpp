#include "letters/mmNxtltr.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "schedule/Addevent.h"

#include <QDateTime>
#include <QFileInfo>

namespace mmnxtltr {
namespace {

namespace text {
const char* const kCopyFailed = "The letter file \"%1\" could not be written from the form letter \"%2\".";
}  // namespace text

constexpr int kCounterLimit = 1000;
constexpr int kTakenTimeName = 9999;
constexpr int kSecondsPerDay = 86400;
constexpr int kNamePartWidth = 60;
constexpr int kLongNameWidth = 50;
constexpr int kTemplateNameWidth = 80;
const char* const kEnvelope = "Envelope";

QString text60(const dbe::Cursor& c, const char* name) {
  const dbe::Field* f = c.findField(name);
  return f ? QString::fromStdString(f->asString()).left(kNamePartWidth) : QString();
}

dbe::Date dateValue(const QDate& d) { return dbe::Date{utility::dayOfDate(d)}; }
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.msecsSinceStartOfDay()}; }

// A name taken by a file, a folder or a link (even a dangling one).
bool nameTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

void cancelEdits(dbe::Cursor& c) {
  try {
    if (c.isOpen() && c.state() != dbe::State::Browse) c.cancel();
  } catch (const dbe::Error&) {
  }
}

}  // namespace

QString MakeLetterFileName(const dbe::Cursor& contact, int style, const QString& folder, int counter, bool useCounter,
                           bool shortNames, const QTime& now) {
  if (!useCounter) {
    const QString name = QStringLiteral("ZZ%1%2%3.doc").arg(now.hour()).arg(now.minute()).arg(now.second());
    return common::JoinPath(folder, name);
  }
  const bool companyFirst = style == 1 || style == 3;
  const bool docName = style == 2 || style == 3;
  const QString last = text60(contact, "LastName");
  const QString first = text60(contact, "FirstName");
  const QString company = text60(contact, "Company");
  QString base = utility::LettersAndDigitsOnly(companyFirst ? company + last + first : last + first + company);
  if (base.isEmpty()) base = QStringLiteral("XXXXXXXX");
  if (!shortNames) base = base.left(kLongNameWidth);
  const QString number = QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0'));
  QString name;
  if (docName) {
    if (shortNames) base = base.left(5);
    name = base + number + QStringLiteral(".doc");
  } else {
    if (shortNames) base = base.left(8);
    name = base + QLatin1Char('.') + number;
  }
  return common::JoinPath(folder, name);
}

bool NextLetterFileName(dbe::Cursor& contact, int style, const QString& formFile, const QString& letterFolder,
                        bool shortNames, QString& letterFile, QWidget* parent) {
  const QTime now = common::Now().time();
  int n = 0;
  if (const dbe::Field* last = contact.findField("LastLetterNo"); last && !last->isNull()) {
    n = static_cast<int>(last->asInteger());
  }
  if (n < 0 || n >= kCounterLimit) n = 0;
  QString name;
  bool free = false;
  for (; n < kCounterLimit; ++n) {
    name = MakeLetterFileName(contact, style, letterFolder, n, true, shortNames, now);
    if (!nameTaken(name)) {
      free = true;
      break;
    }
  }
  if (!free) {
    // Every counter is taken: a name from the time, moved on a second at a
    // time while that name exists.
    n = 0;
    QTime at = now;
    name = MakeLetterFileName(contact, style, letterFolder, n, false, shortNames, at);
    for (int step = 0; nameTaken(name) && step < kSecondsPerDay; ++step) {
      n = kTakenTimeName;
      at = at.addSecs(1);
      name = MakeLetterFileName(contact, style, letterFolder, n, false, shortNames, at);
    }
  }
  letterFile = name;
  try {
    contact.edit();
    contact.fieldByName("LastLetterNo").setAsInteger(n);
    contact.post();
  } catch (const dbe::Error& e) {
    cancelEdits(contact);
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
  if (nameTaken(name) || !utility::CopyFileBlocks(formFile, name)) {
    utility::ShowErrorBox(QString::fromLatin1(text::kCopyFailed).arg(name, formFile), parent);
    return false;
  }
  return true;
}

void InsertCompletedLetter(dbe::Cursor& eventTable, const std::string& recno, const QDateTime& now,
                           const QString& templateName, const QString& summary, const QString& where,
                           const QString* memo) {
  const QTime at = FreeNewEventTime(eventTable.database(), QString::fromStdString(recno), QStringLiteral("LETTER"),
                                    now.date(), now.time());
  eventTable.insert();
  eventTable.fieldByName("Recno").setAsString(recno);
  eventTable.fieldByName("EventDate").setAsDate(dateValue(now.date()));
  eventTable.fieldByName("EventTime").setAsTime(timeValue(at));
  eventTable.fieldByName("TemplateName").setAsString(templateName.toStdString());
  eventTable.fieldByName("Summary").setAsString(summary.toStdString());
  eventTable.fieldByName("Where").setAsString(where.toStdString());
  eventTable.fieldByName("Type").setAsString("LETTER");
  eventTable.fieldByName("Status").setAsString("T");
  eventTable.fieldByName("Completed").setAsBoolean(true);
  eventTable.fieldByName("DateAdded").setAsDate(dateValue(now.date()));
  eventTable.fieldByName("TimeAdded").setAsTime(timeValue(now.time()));
  if (memo) eventTable.fieldByName("Memo").setAsString(memo->toStdString());
  else copycont::PutKeptMemoInField(eventTable);
  eventTable.post();
}

bool LogSentLetter(const QString& templateFile, const QString& letterFile, const QString& where,
                   dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent) {
  const QDateTime now = common::Now();
  const QString templateName = QFileInfo(templateFile).fileName().left(kTemplateNameWidth);
  try {
    const std::string recno = contactTable.fieldByName("Recno").asString();
    InsertCompletedLetter(eventTable, recno, now, templateName, QFileInfo(letterFile).fileName(), where, nullptr);
    contactTable.edit();
    contactTable.fieldByName("DateLetter").setAsDate(dateValue(now.date()));
    contactTable.fieldByName("LastLetterName").setAsString(templateName.toStdString());
    contactTable.post();
  } catch (const dbe::Error& e) {
    cancelEdits(eventTable);
    cancelEdits(contactTable);
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
  return true;
}

bool LogEnvelope(const QString& where, dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent) {
  return LogSentLetter(QLatin1String(kEnvelope), QLatin1String(kEnvelope), where, eventTable, contactTable, parent);
}

}  // namespace mmnxtltr
