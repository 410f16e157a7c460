/*
 * Runs the confirmation dialog for deleting history events. The caller sets fromPage, animations
 * and the label texts, then shows the dialog. A show the program asks for runs FormShow, which
 * picks the page's animation and words both radio buttons for that page. rbDeleteOneClick runs
 * then and on every change of choice: it swaps the two panels and settles whether the letter-files
 * box shows and what it says. OK accepts at once for one event, but asks first when all displayed
 * events are to go.
 */
#include "schedule/Delevent.h"

#include "core/windows/Animate.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
QString tr8(const char* s) { return QString::fromUtf8(s); }
constexpr int kHelpContext = 4320;
constexpr int kPhoneFrames = 6;
constexpr int kAllPage = 0, kCallsPage = 1, kLettersPage = 2, kMeetingsPage = 3, kTodosPage = 4;
}  // namespace

namespace delevent {
// Any number outside 0 to 4 gives "event", so the radio captions always get a word.
QString PageWord(int page) {
  static const char* const words[] = {"event", "call", "letter", "meeting", "to-do"};
  return QLatin1String(page >= 0 && page < 5 ? words[page] : words[0]);
}
}  // namespace delevent

TfrmDeleteEvent::TfrmDeleteEvent(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDeleteEvent"));
  setWindowTitle(tr8("Delete events"));
  rbDeleteOne = new QRadioButton(this);
  rbDeleteOne->setObjectName(QStringLiteral("rbDeleteOne"));
  rbDeleteOne->setChecked(true);
  rbDeleteAll = new QRadioButton(this);
  rbDeleteAll->setObjectName(QStringLiteral("rbDeleteAll"));
  Panel1 = new QFrame(this);
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto* l1 = new QVBoxLayout(Panel1);
  Label1 = new QLabel(Panel1);
  Label2 = new QLabel(Panel1);
  l1->addWidget(Label1);
  l1->addWidget(Label2);
  Panel2 = new QFrame(this);
  Panel2->setFrameShape(QFrame::StyledPanel);
  auto* l2 = new QVBoxLayout(Panel2);
  Label3 = new QLabel(Panel2);
  Label3->setWordWrap(true);
  l2->addWidget(Label3);
  Panel2->hide();
  cbLetters = new QCheckBox(tr8("Also delete the actual letter &files?"), this);
  cbLetters->setObjectName(QStringLiteral("cbLetters"));
  btOK = new QPushButton(tr8("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(tr8("Cancel"), this);
  btHelp = new QPushButton(tr8("&Help"), this);
  // The four animations lie on one spot; the page's one shows.
  struct Strip {
    // This is a reference to the member pointer, so the loop below creates each control straight
    // into anPhone, anLetter, anHands or anCheck.
    TAnimated*& control;
    const char* name;
    QPixmap picture;
    int frames, interval;
    bool reverse;
  } strips[] = {{anPhone, "anPhone", PhoneStrip(kPhoneFrames), kPhoneFrames, 200, false},
                {anLetter, "anLetter", LetterStrip(), kLetterFrames, 250, true},
                {anHands, "anHands", HandsStrip(), kHandsFrames, 300, false},
                {anCheck, "anCheck", CheckStrip(), kCheckFrames, 160, false}};
  auto* spot = new QWidget(this);
  spot->setFixedSize(32, 32);
  for (Strip& s : strips) {
    s.control = new TAnimated(spot);
    s.control->setObjectName(QLatin1String(s.name));
    s.control->setBitMap(s.picture);
    s.control->setFrameCount(s.frames);
    s.control->setInterval(s.interval);
    s.control->setReverse(s.reverse);
    s.control->setLoop(true);
    s.control->setTransparentColor(Qt::white);
    s.control->setFixedSize(32, 32);
    s.control->move(0, 0);
    s.control->hide();
    PlayOrStopOnClick(s.control);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(spot);
  buttons->addStretch();
  for (QPushButton* b : {btOK, btCancel, btHelp}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(rbDeleteOne);
  outer->addWidget(Panel1);
  outer->addWidget(rbDeleteAll);
  outer->addWidget(Panel2);
  outer->addWidget(cbLetters);
  outer->addLayout(buttons);
  // Radio buttons with one parent are auto-exclusive, so choosing rbDeleteAll also toggles
  // rbDeleteOne; this one connection covers both choices.
  connect(rbDeleteOne, &QRadioButton::toggled, this, [this] { rbDeleteOneClick(); });
  connect(btOK, &QPushButton::clicked, this, &TfrmDeleteEvent::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

void TfrmDeleteEvent::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, such as restoring a minimised window; only a
  // show the program asks for resets the dialog.
  if (!e->spontaneous()) FormShow();
}

bool TfrmDeleteEvent::selectedIsLetter() const {
  // Only the first space-separated word of Label1 counts, so the letter-files box needs that text
  // to begin with the event type in capitals.
  return Label1->text().section(QLatin1Char(' '), 0, 0) == QLatin1String("LETTER");
}

TAnimated* TfrmDeleteEvent::pageAnimation() const {
  switch (fromPage) {
    case kCallsPage: return anPhone;
    case kLettersPage: return anLetter;
    case kMeetingsPage: return anHands;
    case kTodosPage: return anCheck;
    default: return nullptr;
  }
}

void TfrmDeleteEvent::FormShow() {
  // All four are stopped and hidden first, so a dialog reopened for another page never keeps the
  // previous page's animation.
  for (TAnimated* a : {anPhone, anLetter, anHands, anCheck}) {
    a->setPlay(false);
    a->hide();
  }
  if (TAnimated* a = pageAnimation()) {
    a->show();
    a->setPlay(animations);
  }
  const QString word = delevent::PageWord(fromPage);
  // Example: fromPage 1 gives "Delete the following call:" and "Delete all displayed calls".
  rbDeleteOne->setText(tr8("&Delete the following %1:").arg(word));
  rbDeleteAll->setText(tr8("Delete &all displayed %1s").arg(word));
  rbDeleteOneClick();
}

void TfrmDeleteEvent::rbDeleteOneClick() {
  const bool one = rbDeleteOne->isChecked();
  Panel1->setVisible(one);
  Panel2->setVisible(!one);
  const bool letterPages = fromPage == kAllPage || fromPage == kLettersPage;
  if (one) {
    cbLetters->setText(tr8("Also delete the actual letter &files?"));
    cbLetters->setVisible(letterPages && selectedIsLetter());
  } else {
    // On the Letters page the box keeps whatever text it was given last.
    cbLetters->setVisible(letterPages);
    if (fromPage == kAllPage) cbLetters->setText(tr8("For letter events, delete all actual letter &files?"));
  }
}

void TfrmDeleteEvent::btOKClick() {
  if (rbDeleteAll->isChecked()) {
    const int answer = ui::messageBox(tr8("Really delete %1?").arg(Label3->text()), QString(), ui::Icon::Question,
                                      ui::Buttons::YesNo, ui::Sound::None, this);
    // Any answer but Yes rejects the dialog, the same result as Cancel, rather than returning to
    // it.
    if (answer != ui::IdYes) {
      reject();
      return;
    }
  }
  accept();
}
