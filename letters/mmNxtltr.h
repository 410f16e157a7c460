#pragma once
// Letter files and the record of letters sent.
//
// A letter to one contact is a copy of a form letter in the logical
// database's letter folder, named after the contact with a three-digit
// counter; CONTACT.DB LastLetterNo keeps the counter last used. Every letter
// sent is a completed LETTER event of the contact whose Summary is the
// letter's file name (the history re-opens the letter from it), and the
// contact is stamped with DateLetter and LastLetterName.
//
// Name styles (SETTINGS.DB LetterNameStyle):
//   0  last name, first name, company; the counter as extension  SmithBobAce.023
//   1  company, last name, first name; the counter as extension  AceSmithBob.023
//   2  as 0, with the counter and ".doc" at the end              SmithBobAce023.doc
//   3  as 1, with the counter and ".doc" at the end              AceSmithBob023.doc
// Only the ASCII letters and digits of the names are kept (none at all:
// "XXXXXXXX"); long names keep 50 of them, short names 8 (styles 0 and 1) or
// 5 (styles 2 and 3).
#include "core/Interrupted.h"

#include <QString>

#include <string>
#include <vector>

class QDateTime;

class QTime;
class QWidget;
namespace dbe {
class Cursor;
class Database;
}

namespace mmnxtltr {

// The path of a letter for the contact the cursor stands on: with the counter
// as the style says, without it "ZZ" + hour + minute + second of `now` (no
// leading zeros) + ".doc".
QString MakeLetterFileName(const dbe::Cursor& contact, int style, const QString& folder, int counter, bool useCounter,
                           bool shortNames, const QTime& now);

// Whether the form letter `formFile` can be read as a file of a shared form
// folder (utility::OpenSharedFile: another user's link is not followed);
// otherwise an error box names it and why, and the result is false.
bool FormReadable(const QString& formFile, QWidget* parent = nullptr);

// Finds the first free letter name from the contact's LastLetterNo on (0 when
// that is 1000 or more), stores the counter used in the contact (edit and
// post), and copies the form file there. With every counter up to 999 taken
// the time name is used, moving on a second at a time past names that exist;
// the counter stored is then 0 (9999 when the first time name was taken).
// When the copy cannot be written (letter folder missing, disk full) an error
// box names the file and the result is false: the caller stops and logs no
// letter. An engine error storing the counter is shown the same way. A form
// that cannot be read (FormReadable) stops it first: no counter is stored.
bool NextLetterFileName(dbe::Cursor& contact, int style, const QString& formFile, const QString& letterFolder,
                        bool shortNames, QString& letterFile, QWidget* parent = nullptr);

// Inserts and posts a completed LETTER event (Status "T") of the contact
// `recno` through the event cursor, dated `now` at its first free second, with
// its TemplateName, Summary and Where; its memo is `memo`, or the kept notes
// (copycont::KeepMemo) when that is null. Engine errors reach the caller (the
// row is left in insert mode).
void InsertCompletedLetter(dbe::Cursor& eventTable, const std::string& recno, const QDateTime& now,
                           const QString& templateName, const QString& summary, const QString& where,
                           const QString* memo);

// Records a sent letter for the contact the contact cursor stands on: a
// completed LETTER event (Status "T") through the event cursor, at the first
// free second from now, with Summary the letter's file name, Where `where`,
// TemplateName the form's file name and the kept notes (copycont::KeepMemo) as
// its memo; then the contact's DateLetter (today) and LastLetterName (the
// form's file name). On an engine error the error box says why and false.
bool LogSentLetter(const QString& templateFile, const QString& letterFile, const QString& where,
                   dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent = nullptr);
// LogSentLetter of "Envelope" as form and letter; `where` is the envelope size.
bool LogEnvelope(const QString& where, dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent = nullptr);

// The letters of a group (a logged group merge, the history notes of
// printed labels): for each contact a completed LETTER event (Status "T")
// dated now at its first free second, with the Summary, Where and
// TemplateName given, and the contact's DateLetter (and LastLetterName :=
// the template name when asked).
struct LetterLog {
  std::vector<std::string> recnos;
  QString summary, where, templateName;
  bool stampLastLetterName = false;
  bool takeKeptNotes = false;   // the kept notes (copycont::KeepMemo) go with the first entry
  bool labelNotes = false;      // the history notes of printed labels, not letters sent
};
// Writes the log of a group as one unit: a record of it goes into the data
// folder first, the rows in bulk groups, and the record is removed at the
// end; a crash midway leaves the rest to the next start, which writes the
// missing entries (none twice). An engine error is shown and gives false;
// its record stays for the next start as well.
bool LogLetters(dbe::Database& db, const LetterLog& log, QWidget* parent = nullptr);

inline constexpr const char* kLetterLogRecordKind = "letterlog";
// The next start's routine for a log a crash interrupted: writes the
// entries that are missing and says so.
interrupted::Outcome FinishInterruptedLetterLog(const oprecord::Record& record, const QString& dataDir);

}  // namespace mmnxtltr
