// The core's DialogPort on Qt: the keypads and the date picker (made on
// first use and kept), the message window (fresh each time) and the
// folder chooser.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/dialog_port.h"

namespace tovrak {

class frmNumKey;
class frmANumKey;
class frmFgDate;

class QtDialogs : public DialogPort {
 public:
  // The dialogs belong to `owner`, which must outlive this object's use.
  explicit QtDialogs(QWidget* owner) : owner_(owner) {}

  bool ShowInput2(Keypad keypad, std::string& inputText, const std::string& head,
                  const std::string& defaultText) override;
  bool PickDate(const DateTime& date, DateTime& picked) override;
  bool Confirm(const std::string& question) override;
  void ShowMsg(const std::string& msg, int seconds) override;
  std::string BrowseForFolder(const std::string& title) override;

  frmNumKey* numKey();
  frmANumKey* aNumKey();
  frmFgDate* fgDate();

 private:
  QWidget* owner_;
  QPointer<frmNumKey> numKey_;
  QPointer<frmANumKey> aNumKey_;
  QPointer<frmFgDate> fgDate_;
};

}  // namespace tovrak
