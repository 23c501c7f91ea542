// Renders the window's three tabs and the dialogs into PNG files, so the
// window can be looked at without a desktop. Usage: TovrakScreens <folder>.
// The program's settings stay untouched: a temporary directory stands in.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "base/app_info.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "shell/main_model.h"
#include "shell/service_control.h"
#include "ui/anum_keypad.h"
#include "ui/date_picker.h"
#include "ui/fm_tovrak.h"
#include "ui/message_window.h"
#include "ui/num_keypad.h"
#include "ui/qt_text.h"

namespace {

bool Save(QWidget* w, const QDir& dir, const char* name) {
  w->show();
  QCoreApplication::processEvents();
  const bool ok = w->grab().save(dir.filePath(name));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir.filePath(name)));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovrak;
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  MakeDirectory(argv[1]);  // a folder that cannot be made shows as FAILED lines
  QDir out(argv[1]);
  QTemporaryDir home;
  SetAppLocation(S(home.path()), "Tovrak");
  GlobalSettings.IniFile = S(home.filePath("Tovrak.INI"));
  GlobalSettings.LogFile = S(home.filePath("Tovrak.LOG"));
  GlobalSettings.ErrFile = S(home.filePath("Tovrak.ERR"));
  GlobalSettings.Calendar = "YYYY/MM/DD";
  GlobalSettings.DateSep = "/";
  GlobalSettings.CustName = "Vastrel 中央廚房";

  MainModel model;
  ActivityLog activity;
  model.ShowActivityOf(activity);
  BasicServiceControl service(model);
  fmTovrak window(model, service, [] { return false; });
  window.Form_Load();
  model.pass.LastCheckTime = "2024/01/31 13:45:07";
  model.pass.CheckTime = "2024/01/31 13:45:12";
  model.pass.ImportFile = "PO240131S012-2";
  model.settings.FTPRoot = "/srv/FTPDir";
  activity.Write("START", "服務已啟動...(2024/01/31 13:44:37)");
  activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO240131S012-2.txt");
  activity.Write("連線", "無法連線到主機 HQDB");
  model.fgFactory.AddItem("01\t中央廚房");
  model.fgFactory.AddItem("02\t烘焙工廠");
  window.Refresh();
  bool ok = true;
  const char* tabs[] = {"tab1-system-status.png", "tab2-settings.png", "tab3-other.png"};
  for (int i = 0; i < 3; ++i) {
    window.tabPage()->setCurrentIndex(i);
    ok &= Save(&window, out, tabs[i]);
  }
  service.cmdStart_Click();
  window.Refresh();
  window.tabPage()->setCurrentIndex(0);
  ok &= Save(&window, out, "tab1-running.png");
  window.onExit = [] {};

  frmNumKey num;
  num.setWindowTitle("轉入時間(四碼數字)");
  num.elaMsg->setText("轉入時間(四碼數字)");
  num.txtDisp->setText("0800");
  ok &= Save(&num, out, "keypad-numeric.png");
  frmANumKey anum;
  anum.setWindowTitle("請輸入POS主機名稱");
  anum.elaMsg->setText("請輸入POS主機名稱");
  anum.txtDisp->setText("SQL01");
  ok &= Save(&anum, out, "keypad-alphanumeric.png");
  frmFgDate date;
  date.DoCalendar({2024, 1, 5, 0, 0, 0});
  ok &= Save(&date, out, "date-picker.png");
  frmMsg msg;
  msg.txtMsg->setPlainText("找不到您所設定的資料夾");
  ok &= Save(&msg, out, "message-window.png");
  return ok ? 0 : 1;
}
