#pragma once
// The telephone commands the main window and the settings hub reach.
class QWidget;
class ContactScreen;

// Activities > "&Answer call" and "F3 Answer": an incoming call of the
// current contact is timed by the call timer. While a call is timed: only
// "Phone call already in progress.", and the running call keeps its result.
void ReceiveCallAction(ContactScreen& main);

// Setup > "&Phone Dialer" and the settings hub's "&Phone dialer": the dialer
// settings on the main window's settings row, modal.
void OpenDialerSettings(QWidget* parent);

// Activities > "&Place a call", "F3 Call", Browse's "&Dial" and the event
// editor's "Dial now": the dialer for the current contact, modal. While a
// call is timed: only "Phone call already in progress.".
void PlaceCallAction(ContactScreen& main);
// A double click on a phone field holding a number (`phone` 1-8): the
// dialer dials that phone at once, the call clock running from now.
void QuickDialAction(ContactScreen& main, int phone);
