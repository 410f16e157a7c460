#pragma once
// The mailing questions the mailing windows share (labels, envelopes, mail
// merge, e-mail): which contacts a mailing goes to, whether to record a
// history note with what text, and two margins in inches. Each is created by
// its caller, shown modally, read and freed.
#include <QDialog>

#include <functional>
#include <limits>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ContactScreen;

// "Select a filter": the main window's current filter, all contacts of the
// logical database, or another saved filter. Accepted unless cancelled; the
// caller then walks the main window's contact table as it stands.
class TfrmMMFilter : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMMFilter(ContactScreen& main, QWidget* parent = nullptr);

  QLabel* pnlFilter;
  QPushButton *btNoFilter, *btUseCurrent, *btDifferent, *btCancel;

  void FormShow();
  // All contacts: the main window's filter goes off.
  void btNoFilterClick();
  // The saved-filter picker; the answer is OK whatever the picker did.
  void btDifferentClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ContactScreen& main_;
};

// "Mailing description": Yes (record the note with the text of Edit1), No
// (go on without notes) or Cancel (stop). In letter mode it edits the
// description of one letter and offers OK alone.
class TfrmMMLabelDescription : public QDialog {
  Q_OBJECT

 public:
  // exec() results.
  static constexpr int kCancel = QDialog::Rejected;
  static constexpr int kOk = QDialog::Accepted;
  static constexpr int kNo = 7;

  explicit TfrmMMLabelDescription(QWidget* parent = nullptr);

  QLabel *Label1, *Label2;
  QLineEdit* Edit1;   // at most 40 characters, filled by the creator
  QPushButton *btOK, *btNo, *btCancel;
  bool letterMode = false;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};

// "Label printing margins": two distances in inches, read back only when the
// result is OK (the one button); closing the window otherwise cancels. The
// boxes keep a stored distance to 1/64 inch and show it without trailing
// zeros, one decimal at least.
class TfrmLabelMargin : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLabelMargin(QWidget* parent = nullptr);

  QLabel* Label1;
  QDoubleSpinBox *numLeft, *numTop;
  QPushButton* btOK;

  // Shows the two distances (to a tenth of an inch); the others then tell
  // whether one or either was edited. A distance not edited keeps its value
  // as given, finer than a tenth too. A distance past the box's largest
  // (see setLimits) is shown as the largest, which OK gives.
  void setMargins(double left, double top);
  bool leftChanged() const;
  bool topChanged() const;
  bool changed() const;
  // The largest distances the window takes (the envelope's return address
  // offsets), to the tenth below: the boxes take no more, and their refusal
  // of a distance out of range is `refusal` of the text typed and what the
  // box takes ("a number from 0.0 to 8.0 with at most one decimal").
  void setLimits(double mostLeft, double mostTop,
                 std::function<QString(const QString& typed, const QString& expected)> refusal);

 private:
  double shownLeft_ = 0, shownTop_ = 0;
  void btOKClick();
};
