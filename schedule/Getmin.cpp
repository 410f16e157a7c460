#include "schedule/Getmin.h"

#include "core/Utility.h"
#include "schedule/PickerControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace {

// Captions of the window.
namespace text {
const char* const kCaption = "Duration";
const char* const kItems[] = {"0 min",  "5 min", "10 min", "15 min", "20 min", "30 min",
                              "45 min", "1 hr",  "2 hrs",  "3 hrs",  "4 hrs",  "8 hrs"};
const char* const kPlusMin = "+min";
const char* const kMinusMin = "-min";
const char* const kPlusHr = "+hr";
const char* const kMinusHr = "-hr";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// The largest value the steps accept.
constexpr int kMaxMinutes = 720;

}  // namespace

TfrmGetMinutes::TfrmGetMinutes(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  setFixedSize(236, 214);

  ListBox1 = new QListWidget(this);
  for (const char* item : text::kItems) ListBox1->addItem(tr8(item));
  ListBox1->setGeometry(8, 8, 96, 198);

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(114, 8, 114, 24);

  SpinButton1 = new SpinButton(this, tr8(text::kPlusMin), tr8(text::kMinusMin));
  SpinButton1->setGeometry(114, 40, 54, 24);
  SpinButton2 = new SpinButton(this, tr8(text::kPlusHr), tr8(text::kMinusHr));
  SpinButton2->setGeometry(174, 40, 54, 24);

  btOK = new QPushButton(tr8(text::kOk), this);
  btOK->setDefault(true);
  btOK->setGeometry(134, 148, 94, 26);
  btCancel = new QPushButton(tr8(text::kCancel), this);
  btCancel->setAutoDefault(false);
  btCancel->setGeometry(134, 180, 94, 26);

  // A click picks the item; so does moving the selection with the keys.
  connect(ListBox1, &QListWidget::itemClicked, this, &TfrmGetMinutes::ListBox1Click);
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmGetMinutes::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmGetMinutes::ListBox1DblClick);
  connect(SpinButton1, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    d == SpinButton::Up ? SpinButton1UpClick() : SpinButton1DownClick();
  });
  connect(SpinButton2, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    d == SpinButton::Up ? SpinButton2UpClick() : SpinButton2DownClick();
  });
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGetMinutes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmGetMinutes::FormShow() {
  SpinButton1->resize(SpinButton1->width(), Edit1->height());
  SpinButton2->resize(SpinButton2->width(), Edit1->height());
  const QString shown = utility::MinutesToText(minutes);
  Edit1->setText(shown);
  // Selecting the matching item is no pick of the user's.
  const QSignalBlocker block(ListBox1);
  const QList<QListWidgetItem*> found = ListBox1->findItems(shown, Qt::MatchExactly);
  ListBox1->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  if (found.isEmpty()) ListBox1->clearSelection();
}

void TfrmGetMinutes::ListBox1Click() {
  const QListWidgetItem* item = ListBox1->currentItem();
  if (!item || !item->isSelected()) return;
  minutes = utility::TextToMinutes(item->text());
  Edit1->setText(utility::MinutesToText(minutes));
}

void TfrmGetMinutes::ListBox1DblClick() {
  ListBox1Click();
  accept();
}

// A step never goes below 0, and a value above the largest one is not taken.
void TfrmGetMinutes::stepTo(int value) {
  value = qMax(0, value);
  if (value > kMaxMinutes) return;
  minutes = value;
  Edit1->setText(utility::MinutesToText(minutes));
}

void TfrmGetMinutes::SpinButton1UpClick() { stepTo(minutes + 1); }
void TfrmGetMinutes::SpinButton1DownClick() { stepTo(minutes - 1); }
void TfrmGetMinutes::SpinButton2UpClick() { stepTo(minutes + 60); }
void TfrmGetMinutes::SpinButton2DownClick() { stepTo(minutes - 60); }
