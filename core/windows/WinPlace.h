#pragma once
// TWinPlace keeps a window's position, size and show state between runs.
//
// A window carries one as `WinPlace1`, calls RestorePlacement when it is shown
// and SavePlacement when it is destroyed (or closed). The placement is one
// text value in the per-user store, under the key `IniFileName`\`Section`,
// named `Identifier`. The value holds ten decimal numbers, each followed by
// `Delimiter`:
//
//   flags  showCmd  minX minY  maxX maxY  left top right bottom
//
//   flags    2 when a minimised window goes back to maximised, else 0
//   showCmd  1 normal, 2 minimised, 3 maximised
//   min/max  positions of the minimised and maximised window; written as -1
//            (the window system places them) and not read back
//   left..   the normal (not maximised) geometry in screen coordinates, right
//            and bottom exclusive
//
// A value that is missing or damaged (fewer than ten numbers, a part that is
// not a number, an empty rectangle) changes nothing: the window stays where
// its creator put it.
#include <QObject>
#include <QString>

class QWidget;

class TWinPlace : public QObject {
  Q_OBJECT

 public:
  // Sets the defaults: IniFileName "Software\Ombrex Corporation\", Section the
  // program file's name, Identifier the owner's object name, Delimiter " ".
  explicit TWinPlace(QWidget* owner);

  QString IniFileName;  // key path in the per-user store
  QString Section;      // sub-key for this window
  QString Identifier;   // value name
  QString Delimiter;    // written after every number

  // Writes the owner's placement. Silent when there is no owner window. A
  // store that cannot be written raises sys::RegistryError; a caller in a
  // destructor catches it.
  virtual void SavePlacement();
  // Reads the stored placement and applies it to the owner (geometry and show
  // state); a missing or damaged value changes nothing.
  virtual void RestorePlacement();

  // The number before the first delimiter, which is removed from `text` with
  // the delimiter. Without a delimiter the whole text is converted and `text`
  // is left as it is. A part that is not an integer gives `def`.
  int NextPlacementNumber(QString& text, int def) const;
  // text + decimal n + delimiter.
  QString AppendPlacementNumber(const QString& text, int n) const;

  // The key under which the value lives: IniFileName\Section.
  QString placementKey() const;

  // For windows that start centred: moves the owner to the middle of its
  // screen when the settings file has no entry [Section] Identifier.
  void centreWhenNotInSettingsFile();

 private:
  QWidget* owner_;
};
