/*
 * Holds the helpers the import windows share for help topics and for the row of buttons at a
 * window's foot.
 */
#include "import/Forms.h"

#include "platform/ui/Help.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace obimport {

// The parent is not used; the topic is opened by context number alone.
void ShowHelpContext(int context, QWidget* /*parent*/) {
  ui::HelpService::showContext(context);
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  // The stretch comes first, so the buttons sit at the right; the caller takes the returned layout
  // in with addLayout.
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace obimport
