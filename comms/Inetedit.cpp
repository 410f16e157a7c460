// The favourite web sites' entry editor and the preview of a merged command.
#include "comms/Inet.h"

#include "core/MainUtil.h"
#include "core/windows/Popup.h"
#include "core/Util2.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kTestCaption = "Internet Test Web URL";
const char* const kTestNote =
    "The string sent to your browser will merge as the following (note multiple lines will be combined into one "
    "line):";
const char* const kEditCaption = "Add/edit Internet Web command";
const char* const kDescription = "Description of internet Web address  (do not leave blank):";
const char* const kCommand = "Actual commands to send to browser:";
const char* const kCommandHint = "To insert {{merge}} codes double click";
const char* const kOptions = "Options";
const char* const kOpt1 = "Instead of imbedded spaces use the following characters:";
const char* const kOpt2 = "Edit the web command before launching browser?";
const char* const kNote =
    "The command-line may span several lines which will be folded into a single command line.  Double click for "
    "quick pick and use the {{merge}} codes for custom internet lookups. ";
const char* const kDetailsShown = "&Details<<";
const char* const kDetailsHidden = "&Details>>";
const char* const kBlankDescription = "Description cannot be blank";
const char* const kCannotAdd = "Could not add entry ... try changing the description.";
const char* const kReallyCancel = "Really cancel changes?";
}  // namespace text

constexpr int kGap = 8;

using mainutil::tr8;

}  // namespace

// ---- preview -----------------------------------------------------------------------

TfrmInetTest::TfrmInetTest(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInetTest"));
  setWindowTitle(tr8(text::kTestCaption));
  Label1 = new QLabel(tr8(text::kTestNote), this);
  Label1->setWordWrap(true);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Panel1 = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  btOK = new QPushButton(QStringLiteral("OK"), Panel1);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
  ui::setDropsEdits(btCancel);
  btCancel->setAutoDefault(false);
  buttons->addStretch(1);   // the buttons sit in the middle
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Label1);
  outer->addWidget(Memo1, 1);
  outer->addWidget(Panel1);
  resize(520, 240);
  connect(btOK, &QPushButton::clicked, this, &TfrmInetTest::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInetTest::setCommand(const QString& command) { Memo1->setPlainText(command); }

void TfrmInetTest::setEditable(bool on) {
  Memo1->setReadOnly(!on);
  Label1->setVisible(!on);
}

void TfrmInetTest::btOKClick() {
  // commandText is set only on OK, with line breaks joined as the list's fold joins them. After a
  // Cancel it stays empty, and launchit does not read it then.
  commandText = inet::JoinLines(Memo1->toPlainText());
  accept();
}

// ---- entry editor -------------------------------------------------------------------

bool TfrmInetEdit::InetDetailsShown = false;

TfrmInetEdit::TfrmInetEdit(ui::data::DataSource* ds, QWidget* parent) : QDialog(parent), dsInet(ds) {
  setObjectName(QStringLiteral("frmInetEdit"));
  setWindowTitle(tr8(text::kEditCaption));

  auto* description = new QLabel(tr8(text::kDescription), this);
  edDescription = new ui::data::DbEdit(this);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  // Every control is bound to the same data source. The fields therefore edit the row its cursor
  // stands on, and btOKClick's post writes them together.
  edDescription->setDataSource(dsInet);
  edDescription->setDataField(QStringLiteral("Description"));
  description->setBuddy(edDescription);

  auto* command = new QLabel(tr8(text::kCommand), this);
  memCommand = new ui::data::DbMemo(this);
  memCommand->setObjectName(QStringLiteral("memCommand"));
  memCommand->setDataSource(dsInet);
  memCommand->setDataField(QStringLiteral("Command"));
  memCommand->setToolTip(tr8(text::kCommandHint));
  memCommand->setContextMenuPolicy(Qt::NoContextMenu);
  memCommand->setMinimumHeight(110);
  // The filter is installed on the memo for focus and keys, and on its viewport because mouse
  // double-clicks arrive at the viewport, not the memo.
  memCommand->installEventFilter(this);
  memCommand->viewport()->installEventFilter(this);
  command->setBuddy(memCommand);

  pnlOptions = new QWidget(this);
  pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
  auto* options = new QVBoxLayout(pnlOptions);
  options->setContentsMargins(0, 0, 0, 0);
  gbOptions = new QGroupBox(tr8(text::kOptions), pnlOptions);
  auto* group = new QVBoxLayout(gbOptions);
  auto* spaceRow = new QHBoxLayout;
  cbOpt1 = new ui::data::DbCheckBox(gbOptions);
  cbOpt1->setObjectName(QStringLiteral("cbOpt1"));
  cbOpt1->setText(tr8(text::kOpt1));
  cbOpt1->setDataSource(dsInet);
  cbOpt1->setDataField(QStringLiteral("Opt1"));
  edSpace = new ui::data::DbEdit(gbOptions);
  edSpace->setObjectName(QStringLiteral("edSpace"));
  edSpace->setDataSource(dsInet);
  edSpace->setDataField(QStringLiteral("Space"));
  edSpace->setFixedWidth(edSpace->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")) + 12);
  spaceRow->addWidget(cbOpt1);
  spaceRow->addWidget(edSpace);
  spaceRow->addStretch(1);
  cbOpt2 = new ui::data::DbCheckBox(gbOptions);
  cbOpt2->setObjectName(QStringLiteral("cbOpt2"));
  cbOpt2->setText(tr8(text::kOpt2));
  cbOpt2->setDataSource(dsInet);
  cbOpt2->setDataField(QStringLiteral("Opt2"));
  auto* note = new QLabel(tr8(text::kNote), gbOptions);
  note->setWordWrap(true);
  group->addLayout(spaceRow);
  group->addWidget(cbOpt2);
  group->addWidget(note);
  options->addWidget(gbOptions);

  pnlButtons = new QWidget(this);
  auto* buttons = new QHBoxLayout(pnlButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  auto button = [this, buttons](const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, pnlButtons);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btTest = button(tr8("&Test"), "btTest");
  btDetails = button(tr8(text::kDetailsHidden), "btDetails");
  buttons->addStretch(1);
  btOK = button(QStringLiteral("OK"), "btOK");
  btCancel = button(QStringLiteral("Cancel"), "btCancel");
  ui::setDropsEdits(btCancel);

  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(4);
  outer->setContentsMargins(kGap, kGap, kGap, kGap);   // the window ends 8 pixels below the buttons
  outer->addWidget(description);
  outer->addWidget(edDescription);
  outer->addWidget(command);
  outer->addWidget(memCommand, 1);
  outer->addWidget(pnlOptions);
  // This adds 4 pixels to the layout's spacing of 4, so the widget above the buttons ends 8 pixels
  // above them, matching the margins.
  outer->addSpacing(kGap - outer->spacing());
  outer->addWidget(pnlButtons);
  setMinimumWidth(520);

  connect(btTest, &QPushButton::clicked, this, &TfrmInetEdit::btTestClick);
  connect(btDetails, &QPushButton::clicked, this, &TfrmInetEdit::btDetailsClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmInetEdit::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmInetEdit::btCancelClick);
  // This runs before the window is visible. It sets the panel's visibility and the height from the
  // program-wide flag, then returns before the screen check.
  layoutDetails();
}

bool TfrmInetEdit::editing() const {
  const dbe::Cursor* row = dsInet ? dsInet->cursor() : nullptr;
  // Returns false when there is no data source or cursor. OK and Cancel then skip post, cancel and
  // the question.
  return row && mainutil::editing(*row);
}

void TfrmInetEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show, such as one sent by the window system, leaves the focus alone. Only the
  // program's own show arms the quick pick and moves focus to the description.
  if (e->spontaneous()) return;
  armQuickPick();
  edDescription->setFocus();
}

void TfrmInetEdit::armQuickPick() {
  if (TfrmPopup* p = frmPopup()) {
    // The popup is bound to this memo, the InetNote list and dsInet again on show, on focus-in and
    // before every opening.
    p->popupNoteInit(QStringLiteral("InetNote"), memCommand, dsInet);
    p->turnOffTranslation();   // picked texts keep their merge codes
  }
}

void TfrmInetEdit::openQuickPick(bool clickFirst, QPoint at) {
  armQuickPick();
  ShowMemoQuickPick(memCommand, clickFirst, at);
}

bool TfrmInetEdit::eventFilter(QObject* o, QEvent* e) {
  if (o == memCommand && e->type() == QEvent::FocusIn) {
    armQuickPick();
  } else if (o == memCommand && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Alt with Return or Enter, keypad Enter included, opens the quick pick without clicking
    // first. Another modifier joined with Alt, or no Alt at all, leaves the key to the memo, so
    // plain Enter still breaks the line.
    if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier &&
        (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      openQuickPick(false, QPoint());
      return true;
    }
  } else if (o == memCommand->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    // A double-click passes clickFirst true and the mouse position. Consuming the event keeps the
    // memo from handling the double-click itself.
    openQuickPick(true, static_cast<QMouseEvent*>(e)->pos());
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TfrmInetEdit::layoutDetails() {
  pnlOptions->setVisible(InetDetailsShown);
  btDetails->setText(tr8(InetDetailsShown ? text::kDetailsShown : text::kDetailsHidden));
  // Activating the layout first makes its size hint count the options panel's new visibility. The
  // height then follows the content, and the width stays as it is.
  layout()->activate();
  resize(width(), layout()->sizeHint().height());   // the window ends 8 pixels below the buttons
  if (!isVisible()) return;
  // A window reaching below the screen moves up.
  if (const QScreen* s = screen()) {
    const QRect area = s->geometry();
    const QRect frame = frameGeometry();
    // Example: with the screen bottom at 1079 and a 500-pixel frame ending at 1200, the frame top
    // moves to 1079 + 1 − 500 − 10 = 570, so the frame ends at 1069. A window that already ends
    // above the bottom stays put.
    if (frame.bottom() > area.bottom()) move(x(), area.bottom() + 1 - frame.height() - 10);
  }
}

void TfrmInetEdit::btDetailsClick() {
  // The flag is static, so the next editor opens with the panel as this one left it.
  InetDetailsShown = !InetDetailsShown;
  layoutDetails();
}

void TfrmInetEdit::btTestClick() {
  // Test reads the controls as typed, posted or not. The substitute is the Space text when the
  // Opt1 box is ticked, else none, matching what WebSubstitute reads from a posted row.
  const QString substitute = cbOpt1->isChecked() ? edSpace->text() : QString();
  TfrmInetTest preview(this);
  preview.setCommand(inet::FoldWebCommand(contact, memCommand->toPlainText(), substitute));
  if (applyFonts) applyFonts(&preview);
  preview.exec();
}

void TfrmInetEdit::btOKClick() {
  // A blank or blanks-only description is refused before any post, and focus returns to it.
  if (edDescription->text().trimmed().isEmpty()) {
    utility::ShowErrorBox(tr8(text::kBlankDescription), this);
    edDescription->setFocus();
    return;
  }
  if (editing()) {
    try {
      // A failed post keeps the window open with the changes unposted, so the description can be
      // changed and OK pressed again.
      dsInet->cursor()->post();
    } catch (const std::exception&) {
      utility::ShowErrorBox(tr8(text::kCannotAdd), this);
      edDescription->setFocus();
      return;
    }
  }
  accept();
}

void TfrmInetEdit::btCancelClick() {
  // The question is asked only while the row is in insert or edit mode. Answering No keeps the
  // window open.
  if (editing()) {
    if (ui::messageBox(tr8(text::kReallyCancel), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                       this) != ui::IdYes)
      return;
    try {
      dsInet->cursor()->cancel();
    } catch (const std::exception& e) {
      // A failed cancel is shown, yet the window still closes.
      ui::showException(e);
    }
  }
  // This calls the base reject directly because reject is overridden to come back here.
  QDialog::reject();
}

// Esc and the title bar's close both come through reject, so they ask the same question as Cancel.
void TfrmInetEdit::reject() { btCancelClick(); }
