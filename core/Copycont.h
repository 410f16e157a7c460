#pragma once
// Contact copy and the kept memo.
//
// Contact copy keeps the field values of a contact so that a new contact can
// be filled from them: CopyContactFields takes every field of the contact's
// row that is neither a memo nor a calculated (or lookup) field, as text, with
// the contact's memo as the window shows it; PasteContactFields writes them
// into the new row of another cursor (the same table, or the contact table of
// another logical database). Each copy is pasted once: the kept values exist
// from CopyContactFields until the PasteContactFields that follows it.
//
// The kept memo carries a memo text from one window to the next (the event
// editor keeps its notes before it opens the call timer, the e-mail window or
// the letter step, which take them over). It is kept apart from the copied
// contact's memo, so a contact copy never replaces a waiting note.
//
// Memo texts are kept with CR LF line ends.
#include <QDateTime>
#include <QString>
#include <QStringList>

class QWidget;

namespace dbe {
class Cursor;
}

namespace copycont {

// ---- contact copy ----------------------------------------------------------------

// Keeps the contact the cursor stands on: for each field in field order that
// is neither a memo (nor other binary) field nor a calculated or lookup field,
// its value as text and its name (Recno and DB included: the caller gives the
// new row its own key). `shownMemo` is the contact's memo as the window shows
// it. A copy not yet pasted is replaced.
void CopyContactFields(const dbe::Cursor& contact, const QString& shownMemo);
// A copy waits to be pasted.
bool HasCopiedContact();
// The kept values and the names of their fields, line by line (empty when no
// copy waits).
QStringList CopiedValues();
QStringList CopiedFieldNames();

// Writes the kept contact into the current row of `table`, which must be in
// edit or insert mode:
//   1. each kept value into the field of that name (a field the table lacks
//      or a value it does not take is passed over);
//   2. the kept memo into "Memo";
//   3. DateAdded and TimeAdded := `now`;
//   4. with blankPersonal, FirstName, LastName, Dear and MailAddr emptied (the
//      new contact keeps company, address, phones, categories and user fields).
// Then the copy is dropped. False, and nothing written, when no copy waits or
// the table is not in edit or insert mode (the copy then still waits).
bool PasteContactFields(dbe::Cursor& table, bool blankPersonal,
                        const QDateTime& now = QDateTime::currentDateTime());

// ---- the kept memo ----------------------------------------------------------------

// Keeps a memo text (a plain text edit's or text edit's text).
void KeepMemo(const QString& memoText);
void KeepMemo(const QWidget* memo);
// A memo text waits.
bool MemoKept();
// When a memo text waits, the field "Memo" of the cursor (in edit or insert
// mode) receives it. Nothing waits afterwards in any case. False when nothing
// waited or the field could not be written.
bool PutKeptMemoInField(dbe::Cursor& dataset);
// When a memo text waits, the memo (QPlainTextEdit or QTextEdit) shows it as
// plain text; otherwise the memo is left as it was. Nothing waits afterwards.
void PutKeptMemoInMemo(QWidget* memo);

}  // namespace copycont
