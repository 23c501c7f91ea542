// The dialogs the window's commands open: the two keypads, the date picker,
// the message window and the folder chooser. The Qt layer implements them;
// tests install a scripted stand-in so that no modal box ever waits for a
// person. The default (no window) confirms nothing and chooses nothing.
#pragma once

#include <string>

#include "base/datetime.h"

namespace tovrak {

enum class Keypad {
  Numeric,       // frmNumKey: digits, "00" and "."
  Alphanumeric,  // frmANumKey: letters, digits and a few signs
};

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // ShowInput2 of the chosen keypad: true when the user confirmed, and then
  // `inputText` holds the entry; false (and `inputText` untouched) when the
  // keypad was left. `head` becomes caption and status line when not empty.
  virtual bool ShowInput2(Keypad keypad, std::string& inputText, const std::string& head,
                          const std::string& defaultText) {
    (void)keypad, (void)inputText, (void)head, (void)defaultText;
    return false;
  }
  // PickDate: opens the month of `date`; true when a day was picked, and
  // then `picked` holds that day (time 00:00:00) as a date, whatever form
  // the Calendar setting shows it in; false leaves `picked` as it was.
  virtual bool PickDate(const DateTime& date, DateTime& picked) {
    (void)date, (void)picked;
    return false;
  }
  // A yes/no question: true only when the user answered yes.
  virtual bool Confirm(const std::string& question) {
    (void)question;
    return false;
  }
  // The self-closing message window: returns when it has closed.
  virtual void ShowMsg(const std::string& msg, int seconds = 3) { (void)msg, (void)seconds; }
  // A folder chooser with `title`: a full directory path, or empty on cancel.
  virtual std::string BrowseForFolder(const std::string& title) {
    (void)title;
    return {};
  }
};

// The port in use; never null.
DialogPort& Dialogs();
// Installs `dialogs` (not owned; must outlive its use); nullptr restores the default.
void SetDialogs(DialogPort* dialogs);

// The folder chooser's title, the same for every directory setting.
inline constexpr char kSelectDirTitle[] = "選擇轉入檔案目錄";

// Lets the user choose a folder and writes its path into `target`; a
// cancelled choice leaves `target` as it was, even when that is empty.
void SelectDir(std::string& target);

}  // namespace tovrak
