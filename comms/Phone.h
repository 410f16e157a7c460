#pragma once
// The telephone commands the main window and the settings hub reach.
class QWidget;
class TfrmMain;

// Activities > "&Answer call" and "F3 Answer": an incoming call of the
// current contact is timed by the call timer. While a call is timed: only
// "Phone call already in progress.", and the running call keeps its result.
void ReceiveCallAction(TfrmMain& main);

// Setup > "&Phone Dialer" and the settings hub's "&Phone dialer": the dialer
// settings on the main window's settings row, modal.
void OpenDialerSettings(QWidget* parent);
