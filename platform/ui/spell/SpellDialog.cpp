/*
 * Runs an interactive spell check over a plain or rich text editor's document, or over a record's
 * memo inside an edit. The dialog keeps a scan position. findNext() re-reads the whole text, takes
 * the first word from that position on that is not skipped, ignored or known, and selects it in
 * the editor. Each button handler moves the position past the word or its replacement and calls
 * findNext() again, and findNext() accepts the dialog when no word is left. Callers call
 * findNext() once before exec(), so a text without errors never shows the dialog.
 */
#include "platform/ui/spell/SpellDialog.h"

#include "platform/dbe/Cursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/spell/SpellChecker.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ui::spell {

SpellDialog::SpellDialog(QPlainTextEdit* memo, SpellChecker& checker, QWidget* parent)
    : QDialog(parent), doc_(memo->document()), checker_(checker) {
  // The editor is reached only through this callback, so findNext() can select and scroll in
  // either kind of editor.
  select_ = [memo](const QTextCursor& c) {
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
  };
  build();
}

SpellDialog::SpellDialog(QTextEdit* editor, SpellChecker& checker, QWidget* parent,
                         std::function<bool(int start, int length)> skip)
    : QDialog(parent), doc_(editor->document()), skip_(std::move(skip)), checker_(checker) {
  select_ = [editor](const QTextCursor& c) {
    editor->setTextCursor(c);
    editor->ensureCursorVisible();
  };
  build();
}

void SpellDialog::build() {
  setObjectName(QStringLiteral("SpellDlg1"));
  setWindowTitle(QStringLiteral("Spell Check"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Not in dictionary:"), this), 0, 0);
  lblWord = new QLabel(this);
  lblWord->setObjectName(QStringLiteral("lblWord"));
  QFont bold = lblWord->font();
  bold.setBold(true);
  lblWord->setFont(bold);
  grid->addWidget(lblWord, 0, 1);
  // Each caption's access key goes to the control beside it.
  auto* changeTo = new QLabel(QStringLiteral("Change &to:"), this);
  grid->addWidget(changeTo, 1, 0);
  edChange = new QLineEdit(this);
  changeTo->setBuddy(edChange);
  grid->addWidget(edChange, 1, 1);
  auto* suggestions = new QLabel(QStringLiteral("&Suggestions:"), this);
  grid->addWidget(suggestions, 2, 0, Qt::AlignTop);
  lbSuggestions = new QListWidget(this);
  suggestions->setBuddy(lbSuggestions);
  grid->addWidget(lbSuggestions, 2, 1);
  auto* buttons = new QVBoxLayout;
  // Buttons are not auto-default, so Enter always triggers Change, the one default button.
  auto button = [this, buttons](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btChange = button("&Change");
  btChangeAll = button("Change &all");
  btIgnore = button("&Ignore");
  btIgnoreAll = button("I&gnore all");
  btAdd = button("A&dd");
  btCancel = button("Cancel");
  btChange->setDefault(true);
  buttons->addStretch(1);
  grid->addLayout(buttons, 0, 2, 3, 1);

  // Picking a suggestion fills the change box; double-clicking one changes the word at once.
  connect(lbSuggestions, &QListWidget::currentTextChanged, edChange, &QLineEdit::setText);
  connect(lbSuggestions, &QListWidget::itemDoubleClicked, this, &SpellDialog::btChangeClick);
  connect(btChange, &QPushButton::clicked, this, &SpellDialog::btChangeClick);
  connect(btChangeAll, &QPushButton::clicked, this, &SpellDialog::btChangeAllClick);
  connect(btIgnore, &QPushButton::clicked, this, &SpellDialog::btIgnoreClick);
  connect(btIgnoreAll, &QPushButton::clicked, this, &SpellDialog::btIgnoreAllClick);
  connect(btAdd, &QPushButton::clicked, this, &SpellDialog::btAddClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool SpellDialog::findNext() {
  while (true) {
    // The text is re-read on every pass because a change-all replacement below edits the document
    // and shifts later positions.
    const QString text = doc_->toPlainText();
    bool found = false;
    for (const WordSpan& w : SpellWords(text)) {
      if (w.start < pos_) continue;
      if (skip_ && skip_(w.start, w.length)) continue;
      const QString word = text.mid(w.start, w.length);
      if (ignored_.contains(word) || checker_.check(word)) continue;
      start_ = w.start;
      length_ = w.length;
      word_ = word;
      found = true;
      break;
    }
    if (!found) {
      start_ = -1;
      done(QDialog::Accepted);
      return false;
    }
    // A word given Change all earlier is replaced without asking, and the search goes on after the
    // replacement.
    if (const auto it = changeAll_.constFind(word_); it != changeAll_.constEnd()) {
      replaceCurrent(*it);
      continue;
    }
    break;
  }
  QTextCursor c(doc_);
  c.setPosition(start_);
  c.setPosition(start_ + length_, QTextCursor::KeepAnchor);
  select_(c);
  lblWord->setText(word_);
  lbSuggestions->clear();
  const QStringList suggestions = checker_.suggest(word_, 10);
  lbSuggestions->addItems(suggestions);
  // The change box starts with the best suggestion, or with the word itself when there is none.
  edChange->setText(suggestions.isEmpty() ? word_ : suggestions.first());
  if (!suggestions.isEmpty()) lbSuggestions->setCurrentRow(0);
  return true;
}

void SpellDialog::replaceCurrent(const QString& with) {
  QTextCursor c(doc_);
  c.setPosition(start_);
  c.setPosition(start_ + length_, QTextCursor::KeepAnchor);
  c.insertText(with);
  // The scan resumes after the new text so it is not checked again: a five-letter word at 10
  // changed to three letters puts the position at 13.
  pos_ = start_ + static_cast<int>(with.size());
}

void SpellDialog::btChangeClick() {
  // start_ is -1 once the check has finished, so a late click does nothing.
  if (start_ < 0) return;
  replaceCurrent(edChange->text());
  findNext();
}

void SpellDialog::btChangeAllClick() {
  if (start_ < 0) return;
  changeAll_.insert(word_, edChange->text());
  replaceCurrent(edChange->text());
  findNext();
}

void SpellDialog::btIgnoreClick() {
  if (start_ < 0) return;
  pos_ = start_ + length_;
  findNext();
}

void SpellDialog::btIgnoreAllClick() {
  if (start_ < 0) return;
  ignored_.insert(word_);
  pos_ = start_ + length_;
  findNext();
}

void SpellDialog::btAddClick() {
  if (start_ < 0) return;
  // A notice is shown only when the word could not be kept in the file, and at most once a run,
  // since takeNotice() empties it.
  if (!checker_.addWord(word_))
    if (const QString notice = checker_.takeNotice(); !notice.isEmpty())
      messageBox(notice, QString(), Icon::Warning, Buttons::Ok, Sound::None, this);
  pos_ = start_ + length_;
  findNext();
}

int SpellCheckMemo(QPlainTextEdit* memo, QWidget* parent) {
  if (!memo) return QDialog::Rejected;
  // With no parent given, the memo's window owns the dialog.
  SpellDialog dlg(memo, SpellChecker::instance(), parent ? parent : memo->window());
  if (!dlg.findNext()) return QDialog::Accepted;
  return dlg.exec();
}

int SpellCheckText(QTextEdit* editor, std::function<bool(int start, int length)> skip, QWidget* parent) {
  if (!editor) return QDialog::Rejected;
  SpellDialog dlg(editor, SpellChecker::instance(), parent ? parent : editor->window(), std::move(skip));
  if (!dlg.findNext()) return QDialog::Accepted;
  return dlg.exec();
}

int SpellCheckRecord(ui::data::DataSource& ds, QPlainTextEdit* memo, const std::function<void()>& post,
                     QWidget* parent, const std::function<int(QPlainTextEdit*, QWidget*)>& check) {
  dbe::Cursor* row = ds.cursor();
  if (!row || !memo) return QDialog::Rejected;
  // Only an edit this function started is posted or cancelled. When the record was already in
  // edit, or the edit ended during the check, the result is just passed on.
  const bool startedHere = !ds.isEditing();
  if (startedHere && !ds.edit()) return QDialog::Rejected;
  const int result = check ? check(memo, parent) : SpellCheckMemo(memo, parent);
  if (!startedHere || !ds.isEditing()) return result;
  try {
    if (result == QDialog::Accepted) {
      post();
    } else {
      // No question for an edit nobody asked for.
      const auto ask = std::move(row->beforeCancel);
      // The hook is set aside while cancelling and restored afterwards, also when cancel throws.
      row->beforeCancel = nullptr;
      try {
        row->cancel();
      } catch (...) {
        row->beforeCancel = ask;
        throw;
      }
      row->beforeCancel = ask;
    }
  } catch (const std::exception& e) {
    // Only std::exception from posting or cancelling is reported here; other exceptions pass
    // through to the caller.
    ui::showException(e);
  }
  return result;
}

}  // namespace ui::spell
