#pragma once
// The modes the built-in word processor opens a document in; the launcher
// chooses one, the window (TfrmWPmain) carries them as its public fields.
// At most one of the first five is true.
namespace wpmain {

struct Modes {
  bool editForm = false;           // edit or create a form letter
  bool plainDocument = false;      // a document that is no form letter
  bool mergeCurrent = false;       // merge the current contact into the copy at once
  bool mergeGroup = false;         // merge every contact into the copy at once
  bool mergeGroupLogged = false;   // the same, logging a LETTER event per contact
  bool testMergeOnly = false;      // the merge button reads "Test Merge"; nothing merges on opening
  bool operator==(const Modes&) const = default;
};

}  // namespace wpmain
