#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "base/app_info.h"
#include "base/date_format.h"
#include "ui/anum_keypad.h"
#include "ui/date_picker.h"
#include "ui/message_window.h"
#include "ui/num_keypad.h"
#include "ui/qt_text.h"

namespace tovrak {

frmNumKey* QtDialogs::numKey() {
  if (!numKey_) numKey_ = new frmNumKey(owner_);
  return numKey_;
}

frmANumKey* QtDialogs::aNumKey() {
  if (!aNumKey_) aNumKey_ = new frmANumKey(owner_);
  return aNumKey_;
}

frmFgDate* QtDialogs::fgDate() {
  if (!fgDate_) fgDate_ = new frmFgDate(owner_);
  return fgDate_;
}

bool QtDialogs::ShowInput2(Keypad keypad, std::string& inputText, const std::string& head,
                           const std::string& defaultText) {
  if (keypad == Keypad::Alphanumeric) return aNumKey()->ShowInput2(inputText, head, defaultText);
  return numKey()->ShowInput2(inputText, head, defaultText);
}

bool QtDialogs::PickDate(const DateTime& date, DateTime& picked) {
  frmFgDate* dialog = fgDate();
  if (!dialog->PickDate(FormatDate(date, "YYYY/MM/DD"))) return false;
  picked = dialog->pickedDate();
  return true;
}

bool QtDialogs::Confirm(const std::string& question) {
  // No is the default: a stray Enter changes nothing.
  return QMessageBox::question(owner_, Q(App().title), Q(question),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::ShowMsg(const std::string& msg, int seconds) {
  frmMsg::ShowMsg(msg, seconds, owner_);
}

std::string QtDialogs::BrowseForFolder(const std::string& title) {
  // The chooser starts at the top of the file system, as a folder browser
  // without a root item starts at the top of everything.
  QFileDialog dialog(owner_, Q(title), QDir::rootPath());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Folder names only, as a folder browser shows them; the detail view
  // (kind, size, date as the desktop writes them) stays one click away.
  dialog.setViewMode(QFileDialog::List);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return S(QDir::cleanPath(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath()));
}

}  // namespace tovrak
