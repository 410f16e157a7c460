/*
 * Support for placing a call, without the window. It holds the shared call-state strings and the
 * rules that turn a number into the dial string and modem commands. It also writes the EVENT.DB
 * rows a call leaves. Those functions reach the contact's ATTEMPT row through the index
 * "iRecnoType" and fill fields inside a try block that cancels the open insert or edit on any
 * exception and rethrows. After a successful post they flush.
 */
#include "comms/Dial.h"

#include "comms/Dialsys.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/sys/WinIniFile.h"
#include "platform/tel/Modem.h"
#include "schedule/Calfuncs.h"


namespace dial {

QString CallRecno;
QString CallResultCode;
QString DialedNumber;
QString DialedPhoneDesc;
QString PendingCallSummary;

namespace {

std::string str(const QString& s) { return s.toStdString(); }
void setDate(dbe::Field& f, const QDate& d) { f.setAsDate(dbe::Date{utility::dayOfDate(d)}); }
void setTime(dbe::Field& f, const QTime& t) { f.setAsTime(dbe::Time{t.msecsSinceStartOfDay()}); }
// The cursor counts as editing in both edit and insert state.
bool editing(const dbe::Cursor& c) { return c.state() == dbe::State::Edit || c.state() == dbe::State::Insert; }

constexpr const char* kCallType = "CALL";
constexpr const char* kScheduledStatus = "H";

}  // namespace

QString DialCharacters(const QString& number) {
  QString out;
  for (const QChar c : number)
    if (c.isDigit() || QStringLiteral("*#, -()").contains(c)) out.append(c);
  return out;
}

QString DialString(int mode, const QString& outsideLine, const QString& prefix, const QString& number,
                   const QString& suffix) {
  // Modes 0, 1 and negative values return the number untouched, not even filtered.
  if (mode < 2) return number;
  QStringList parts;
  const QString digits =
      DialCharacters(dialsys::KeypadDigits(dialsys::NumberAfterPrefix(outsideLine, prefix, number)));
  // Parts that are empty or only blanks are left out, so the join never yields doubled or dangling
  // blanks.
  for (const QString& part : {prefix, digits, suffix})
    if (!part.trimmed().isEmpty()) parts << part;
  return parts.join(QLatin1Char(' '));
}

QString ModemConfigCommand(int dialSpeed) {
  if (dialSpeed < 0) return QStringLiteral("ATE1Q0X1V1^M");
  if (dialSpeed >= 3) return QStringLiteral("ATS11=60^M");
  // DialSpeed 0 to 2 index this table, so 1 gives "ATS11=120^M".
  static const char* const speeds[] = {"ATS11=160^M", "ATS11=120^M", "ATS11=90^M"};
  return QLatin1String(speeds[dialSpeed]);
}

QString ModemDialCommand(bool tone) { return tone ? QStringLiteral("ATDT") : QStringLiteral("ATDP"); }

QString ModemDevice(int comNumber) {
  QString configured;
  try {
    // The settings file is read on every call. Any exception leaves the configured device empty.
    const sys::WinIniFile ini(utility::SettingsFilePath());
    configured = ini.readString(QStringLiteral("ComPorts"), QStringLiteral("Com%1").arg(comNumber));
  } catch (const std::exception&) {
    // An unreadable settings file names no device: the standard one is used.
  }
  return tel::ComPortDevice(comNumber, configured);
}

bool FindAttempt(dbe::Cursor& events, const QString& recno) {
  events.setIndexName("iRecnoType");
  // The key is the contact's Recno with Type "ATTEMPT". The index switch stays in effect on the
  // caller's cursor.
  return events.findKey({dbe::Value(str(recno)), dbe::Value(std::string(kAttemptType))});
}

void ConvertAttemptToScheduled(dbe::Cursor& events, const QString& recno) {
  if (!FindAttempt(events, recno)) return;
  events.edit();
  events.fieldByName("Type").setAsString(kCallType);
  events.fieldByName("Status").setAsString(kScheduledStatus);
  events.fieldByName("Completed").setAsBoolean(false);
  events.post();
  events.flush();
}

void DeleteAttempt(dbe::Cursor& events, const QString& recno) {
  if (!FindAttempt(events, recno)) return;
  events.deleteRecord();
  events.flush();
}

void RecordBusyNoAnswer(dbe::Cursor& events, const QString& recno, const QString& code, const QString& number,
                        const QString& phoneDesc, const QDateTime& now) {
  const QTime t = common::FreeEventTime(events.database(), recno, QLatin1String(kCallType), now.date(), now.time(),
                                        now.time());
  events.insert();
  try {
    setDate(events.fieldByName("EventDate"), now.date());
    setTime(events.fieldByName("EventTime"), t);
    events.fieldByName("Recno").setAsString(str(recno));
    events.fieldByName("Type").setAsString(kCallType);
    events.fieldByName("ElapsedTime").setAsInteger(0);
    events.fieldByName("Where").setAsString(str(number + QLatin1Char(' ') + phoneDesc));
    events.fieldByName("Status").setAsString(str(code));
    events.fieldByName("Completed").setAsBoolean(true);
    // Any code other than "B" is summarised as "NO ANSWER".
    events.fieldByName("Summary").setAsString(code == QLatin1String("B") ? "BUSY" : "NO ANSWER");
    setDate(events.fieldByName("DateAdded"), now.date());
    setTime(events.fieldByName("TimeAdded"), now.time());
    events.post();
  } catch (...) {
    // The edit is cancelled only if it is still open, so a failed post leaves no half-filled row.
    // The flush is skipped and the error goes on to the caller.
    if (editing(events)) events.cancel();
    throw;
  }
  events.flush();
}

QTime ScheduleFollowUp(dbe::Cursor& events, dbe::Cursor* settings, const QString& recno, int delayMinutes,
                       const QDateTime& now) {
  const QDate today = now.date();
  QTime t = calfuncs::AddMinutesCapped(static_cast<std::int16_t>(delayMinutes), now.time());
  t = common::FreeEventTime(events.database(), recno, QLatin1String(kCallType), today, t, now.time());
  const int duration = common::DefaultDuration(settings, QLatin1String(kCallType));
  const int lead = common::DefaultAlarmLead(settings, QLatin1String(kCallType));
  // An existing ATTEMPT row is reused. Its Summary, Recno and DateAdded/TimeAdded are set only on
  // a new row.
  const bool found = FindAttempt(events, recno);
  if (found)
    events.edit();
  else
    events.insert();
  try {
    if (!found) {
      events.fieldByName("Summary").setAsString("Scheduled phone call");
      events.fieldByName("Recno").setAsString(str(recno));
      setDate(events.fieldByName("DateAdded"), today);
      setTime(events.fieldByName("TimeAdded"), now.time());
    }
    setDate(events.fieldByName("EventDate"), today);
    setTime(events.fieldByName("EventTime"), t);
    events.fieldByName("Type").setAsString(kCallType);
    events.fieldByName("Completed").setAsBoolean(false);
    events.fieldByName("Status").setAsString(kScheduledStatus);
    events.fieldByName("Duration").setAsInteger(duration);
    events.fieldByName("AlarmLead").setAsInteger(lead);
    // The alarm time is derived from the lead and the follow-up time t.
    setTime(events.fieldByName("AlarmTime"), common::AlarmTimeBefore(lead, t));
    events.fieldByName("Alarm").setAsBoolean(true);
    events.post();
  } catch (...) {
    if (editing(events)) events.cancel();
    throw;
  }
  events.flush();
  return t;
}

void StampDateAttempt(dbe::Cursor& contact, const QDate& day) {
  contact.disableControls();
  // The contact may already be in edit by the main window. That edit is reused and posted, and on
  // failure it is left open for its owner. Controls are re-enabled on both paths.
  const bool wasEditing = editing(contact);
  try {
    if (!wasEditing) contact.edit();
    setDate(contact.fieldByName("DateAttempt"), day);
    contact.post();
  } catch (...) {
    if (!wasEditing && editing(contact)) contact.cancel();
    contact.enableControls();
    throw;
  }
  contact.enableControls();
}

}  // namespace dial
