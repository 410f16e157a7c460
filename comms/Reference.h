#pragma once
// The main window's Query > Reference commands, each showing its window
// modally.
class TfrmMain;

void ShowAreaCodes(TfrmMain& main);                 // "Area Code Lookup"
void ShowTimeZones(TfrmMain& main);                 // "International Timezones and Dialing Codes"
void ShowInternetSuffixes(TfrmMain& main);          // "Internet Suffixes"
