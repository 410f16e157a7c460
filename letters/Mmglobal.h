#pragma once
// Small routines of the word-processor link that the letter windows and the
// first-run setup share.
#include <QString>

namespace mmglobal {

// Finds the program file of the word processor `choice` (the WordProc value
// of the settings row: 1 Word 6, 2 Word 7/97/2000, 3 WordPerfect 6.1,
// 4 WordPerfect 7, 5 WordPerfect 8, 6 WordPerfect 2000).
//
// - Choices 2, 5 and 6: the default value of the machine key
//   "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\" + "Winword.exe",
//   "WPWin8.exe" or "WPWin9.exe". A value gives path := it, status -1 and
//   true, whether or not that file exists; none gives status 0 and false.
// - Choices 1, 3 and 4: the key "Word.Document.6", "WPWin6.1" or "WP7Doc" of
//   section [Embedding] of the machine's win.ini. Its third comma-separated
//   field names the program: when that file exists, path := it, status -1,
//   true; an entry whose program is missing gives status 1 and false; no
//   entry gives status 0 and false.
// - Any other choice (0, the built-in word processor): status 0, false.
// `path` is empty whenever the result is false. Never raises.
bool FindWordProcessorExe(int choice, int& status, QString& path);

}  // namespace mmglobal
