#include "import/Help.h"

#include "core/Utility.h"

namespace obimport {

void ShowHelpContext(int /*context*/, QWidget* parent) {
  // The help window comes with a later release.
  utility::ShowNotAvailableYet(parent);
}

}  // namespace obimport
