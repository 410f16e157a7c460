#pragma once
// The event editor's quick picks and the spell check of its notes.
class TfrmRemind;
class QPlainTextEdit;

// The pick list of an event editor's notes for an event type ("LetterNote",
// "TodoNote", "MeetingNote", "CallNote"; empty for other types).
const char* RemindNoteList(const char* type);
// Arms the quick pick on the subject, where and notes boxes of the editor and
// gives the notes their right-click "Spell Check".
void WireRemindQuickPicks(TfrmRemind& editor);
// The notes' "Spell Check": the dialog's result (QDialog::Accepted for OK).
int RemindSpellCheck(TfrmRemind& editor);
