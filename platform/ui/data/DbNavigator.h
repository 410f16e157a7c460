#pragma once
// A row of buttons that move and edit a data source's cursor: first, prior,
// next, last, insert, delete, edit, post, cancel, refresh. Which buttons show
// and their hints are set by the window; each button is enabled as the
// cursor's state allows (moves only while browsing, post and cancel only
// while editing). `clicked` follows every button's action.
#include <QList>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace ui::data {

class DataSource;

class DbNavigator : public QWidget {
  Q_OBJECT
 public:
  enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
  static constexpr int kButtons = 10;

  explicit DbNavigator(QWidget* parent = nullptr);

  void setDataSource(DataSource* ds);
  DataSource* dataSource() const { return ds_; }
  void setVisibleButtons(const QList<Button>& buttons);
  // Hints in button order (First, Prior, ...); missing ones keep theirs.
  void setHints(const QStringList& hints);
  // Ask before deleting (on by default).
  void setConfirmDelete(bool on) { confirmDelete_ = on; }
  QToolButton* button(Button b) const { return buttons_[b]; }
  // Runs a button's action as a click does.
  void doAction(Button b);

 signals:
  void clicked(ui::data::DbNavigator::Button button);

 private:
  void updateButtons();
  DataSource* ds_ = nullptr;
  QToolButton* buttons_[kButtons];
  bool confirmDelete_ = true;
};

}  // namespace ui::data
