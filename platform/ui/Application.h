#pragma once
// The application object of every program of the system. Its notify() is the
// boundary where an exception that escaped an event handler ends: the
// standard exception box shows the exception's message and the program goes
// on with the next event. SilentAbort ends a handler without any box.
#include <QApplication>

#include <exception>

namespace ui {

// Thrown to leave a handler quietly: the boundary swallows it.
class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The standard exception box: an error box with the exception's message, one
// OK button and the stop sound (Sound::Hand), the sound that goes with a stop
// icon. For callers that catch exceptions themselves. SilentAbort shows
// nothing.
void showException(const std::exception& e);
// The same box for an exception of unknown type.
void showUnknownException();

}  // namespace ui
