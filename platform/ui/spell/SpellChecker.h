#pragma once
// Spelling over Hunspell: an English dictionary and the user's own word list
// (ACUSTOM.DIC in the user's configuration folder, one word a line, UTF-8).
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace ui::spell {

// Where a word of a text starts and how long it is. Words are runs of
// letters, with apostrophes inside them; runs holding digits are no words.
struct WordSpan {
  int start = 0;
  int length = 0;
};
QList<WordSpan> SpellWords(const QString& text);

class SpellChecker {
 public:
  // A checker on the dictionary pair `affPath`/`dicPath` with the user list
  // `userListPath` (read now when it exists; added words are appended). A
  // list others could have written (sys::readUserConfigFile) is neither read
  // nor added to.
  SpellChecker(const QString& affPath, const QString& dicPath, const QString& userListPath);
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  // The program's checker: the system's en_US dictionary
  // (/usr/share/hunspell, or $OMBREX_DICT_DIR) and the user's list.
  static SpellChecker& instance();
  static QString userListPath();

  // False when the dictionary could not be read; every word then counts as
  // right.
  bool isOpen() const;
  bool check(const QString& word) const;
  // Up to `max` suggestions, best first.
  QStringList suggest(const QString& word, int max = 10) const;
  // Adds a word to the user list (this run and the file). False when the
  // file is not used or could not be written; the word is still known for
  // this run, and the first such word of the run leaves a notice saying so
  // and why, naming the file.
  bool addWord(const QString& word);
  // That notice, once; empty when there is none to give.
  QString takeNotice();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace ui::spell
