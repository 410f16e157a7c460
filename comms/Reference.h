#pragma once
// The main window's Query > Reference commands, each showing its window
// modally.
class QAction;
class TfrmMain;

void ShowAreaCodes(TfrmMain& main);                 // "Area Code Lookup"
void ShowTimeZones(TfrmMain& main);                 // "International Timezones and Dialing Codes"
void ShowInternetSuffixes(TfrmMain& main);          // "Internet Suffixes"
void ShowUsMap(TfrmMain& main);                     // "US map"
// Connects View > "US map" (`menuItem`) and the "F11 US map" button to ShowUsMap.
void WireUsMap(TfrmMain& main, QAction* menuItem);
// Activities > "Compute &distances": the distance wizard (comms/distance.h),
// after which the main window goes back to the contact it showed.
void Computedistances1Click(TfrmMain& main);
