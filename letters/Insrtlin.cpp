/*
 * Builds the comment-line dialog in code: explanatory labels with a before-and-after example, the
 * comment edit and the position list, with OK the only button. The first show binds the shared
 * quick-pick popup to the edit and restores the last comment and position. A double click on the
 * edit opens that popup, but only while it still targets the edit. OK copies the position into
 * commentPosition, and every way of closing goes through done(), which writes both values back and
 * releases the popup.
 */
#include "letters/Insrtlin.h"

#include "core/windows/Popup.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/sys/WinIniFile.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Insert a comment line";
const char* const kAsk = "Do you wish to insert a comment line somewhere on the label? ";
const char* const kExample = "For example: Inserting 'Attention: Sales Manager' after the first line:";
const char* const kFrom = "Will change this:";
const char* const kTo = "To this:";
const char* const kBlank = "Leave blank if you do not wish to insert a comment line.";
const char* const kWhere = "Where do you wish to insert the line?";
const char* const kHint = "Hint: Double click on the comment line to insert {{fields}}.";
const char* const kEditHint = "Double click for quick pick";
const char* const kOk = "OK";
const char* const kPositions[] = {"Before the first line", "After the first line",  "After the second line",
                                  "After the third line",  "After the fourth line", "After the last line",
                                  "Before the last line"};
const char* const kBefore[] = {"John Q Public", "1888 Main Avenue", "Any Town, Any State 11111"};
const char* const kAfter[] = {"John Q Public", "Attention: Sales Manager", "1888 Main Avenue",
                              "Any Town, Any State 11111"};
const char* const kSection = "Labels";
const char* const kWhereKey = "WhereIndex";
const char* const kCommentKey = "Comment";
const char* const kList = "CommentLine";
}  // namespace text

// The texts are UTF-8 literals, so each is converted to QString through this helper.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Joins the sample address lines with newlines on a named CSS background colour. The text is
// forced to black so the sample stays readable whatever the palette.
QLabel* example(QWidget* parent, const QStringList& lines, const char* color) {
  auto* l = new QLabel(lines.join(QLatin1Char('\n')), parent);
  l->setAutoFillBackground(true);
  l->setStyleSheet(QStringLiteral("background-color: %1; color: black; padding: 4px;").arg(QLatin1String(color)));
  return l;
}

}  // namespace

TfrmInsertLine::TfrmInsertLine(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInsertLine"));
  setWindowTitle(tr8(text::kCaption));
  auto* layout = new QVBoxLayout(this);
  auto* ask = new QLabel(tr8(text::kAsk), this);
  layout->addWidget(ask);
  layout->addWidget(new QLabel(tr8(text::kExample), this));
  auto* examples = new QGridLayout;
  QStringList before, after;
  for (const char* s : text::kBefore) before << tr8(s);
  for (const char* s : text::kAfter) after << tr8(s);
  examples->addWidget(new QLabel(tr8(text::kFrom), this), 0, 0);
  examples->addWidget(new QLabel(tr8(text::kTo), this), 0, 1);
  examples->addWidget(example(this, before, "yellow"), 1, 0, Qt::AlignTop);
  examples->addWidget(example(this, after, "aqua"), 1, 1, Qt::AlignTop);
  layout->addLayout(examples);
  layout->addWidget(new QLabel(tr8(text::kBlank), this));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(80);
  Edit1->setToolTip(tr8(text::kEditHint));
  // The dialog filters the edit's events so that eventFilter() can catch its double clicks.
  Edit1->installEventFilter(this);
  layout->addWidget(Edit1);
  layout->addWidget(new QLabel(tr8(text::kHint), this));
  layout->addWidget(new QLabel(tr8(text::kWhere), this));
  cbWhere = new QComboBox(this);
  cbWhere->setObjectName(QStringLiteral("cbWhere"));
  // The item order must match kPositions, because the index is what commentPosition and the
  // settings file keep; reordering the list would change the meaning of saved values.
  for (const char* s : text::kPositions) cbWhere->addItem(tr8(s));
  layout->addWidget(cbWhere);
  auto* ok = new QPushButton(tr8(text::kOk), this);
  ok->setObjectName(QStringLiteral("btOK"));
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &TfrmInsertLine::btOKClick);
}

void TfrmInsertLine::showEvent(QShowEvent* event) {
  // FormShow runs only on the first show, so showing the same dialog again keeps what was typed.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  QDialog::showEvent(event);
}

void TfrmInsertLine::FormShow() {
  if (TfrmPopup* popup = frmPopup()) {
    popup->popupInit(globals::CurrentDB, tr8(text::kList), Edit1->maxLength(), Edit1, nullptr);
    // Picked entries keep their {{field}} markers: each label merges them.
    popup->turnOffTranslation();
  }
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const int where = ini.readInteger(tr8(text::kSection), tr8(text::kWhereKey), 0);
  // Only indexes 0 to 6 are valid. A stored 9 or -1 falls back to 0, "Before the first line".
  cbWhere->setCurrentIndex(where >= 0 && where < cbWhere->count() ? where : 0);
  Edit1->setText(ini.readString(tr8(text::kSection), tr8(text::kCommentKey)));
}

bool TfrmInsertLine::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
    Edit1DblClick();
    // Returning true swallows the double click, so the edit's own word selection does not happen.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmInsertLine::Edit1DblClick() {
  TfrmPopup* popup = frmPopup();
  // If the popup is missing or has been rebound to another control since FormShow, the double
  // click does nothing.
  if (!popup || popup->PopupTargetControl != Edit1) return;
  popup->popupRead();
  popup->exec();
}

void TfrmInsertLine::btOKClick() {
  // commentPosition changes only on OK; closing any other way keeps its previous value, which
  // starts at 0.
  commentPosition = cbWhere->currentIndex();
  accept();
}

void TfrmInsertLine::FormClose() {
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger(tr8(text::kSection), tr8(text::kWhereKey), cbWhere->currentIndex());
    ini.writeString(tr8(text::kSection), tr8(text::kCommentKey), Edit1->text());
  } catch (const std::exception&) {
  }
  // The popup is released only while it still targets this edit, so a binding made by another
  // window is left alone.
  if (TfrmPopup* popup = frmPopup(); popup && popup->PopupTargetControl == Edit1) popup->disablePopup();
}

// accept(), reject() and Escape all end here. The comment and position are therefore saved even
// when the dialog is cancelled.
void TfrmInsertLine::done(int result) {
  FormClose();
  QDialog::done(result);
}
