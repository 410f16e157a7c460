#include "import/Forms.h"

#include "core/Utility.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace obimport {

void ShowHelpContext(int /*context*/, QWidget* parent) {
  // The help window comes with a later release.
  utility::ShowNotAvailableYet(parent);
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace obimport
