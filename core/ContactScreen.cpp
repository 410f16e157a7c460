/*
 * Tracks the newest contact screen in a global pointer and reads two values through it; each read
 * gives empty or false while no screen or open table exists.
 */
#include "core/ContactScreen.h"

#include "core/MainUtil.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

ContactScreen* contactScreen = nullptr;

ContactScreen::ContactScreen() { contactScreen = this; }

ContactScreen::~ContactScreen() {
  // An older screen destroyed later leaves a newer screen registered.
  if (contactScreen == this) contactScreen = nullptr;
}

QString CurrentContactName() {
  if (!contactScreen || !contactScreen->tblContact || !contactScreen->tblContact->isOpen()) return QString();
  const dbe::Cursor& c = *contactScreen->tblContact;
  return mainutil::fieldText(c, "FirstName") + QLatin1Char(' ') + mainutil::fieldText(c, "LastName");
}

bool AnimationsEnabled() {
  if (!contactScreen || !contactScreen->tblSettings || !contactScreen->tblSettings->isOpen()) return false;
  const dbe::Field* f = contactScreen->tblSettings->findField("QAnimation");
  return f && f->asBoolean();
}
