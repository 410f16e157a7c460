#pragma once
// The main window's Query > Reference commands, each showing its window
// modally.
class QAction;
class ContactScreen;

void ShowAreaCodes(ContactScreen& main);                 // "Area Code Lookup"
void ShowTimeZones(ContactScreen& main);                 // "International Timezones and Dialing Codes"
void ShowInternetSuffixes(ContactScreen& main);          // "Internet Suffixes"
void ShowUsMap(ContactScreen& main);                     // "US map"
// Connects View > "US map" (`menuItem`) and the "F11 US map" button to ShowUsMap.
void WireUsMap(ContactScreen& main, QAction* menuItem);
// Activities > "Compute &distances": the distance wizard (comms/distance.h),
// after which the main window goes back to the contact it showed.
void Computedistances1Click(ContactScreen& main);
