#pragma once
// The Help buttons of the import program's windows: each opens the topic of
// its help context.
class QWidget;

namespace obimport {

void ShowHelpContext(int context, QWidget* parent = nullptr);

}  // namespace obimport
