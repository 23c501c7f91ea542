// Renders the window's four tabs and the dialogs into PNG files, so the
// window can be looked at without a desktop. Usage: TovrakScreens <folder>.
// The program's settings stay untouched: a temporary directory stands in.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "base/app_info.h"
#include "base/file_system.h"
#include "base/global_settings.h"
#include "board/store_board.h"
#include "service/service_control.h"
#include "service/service_state.h"
#include "shell/main_model.h"
#include "ui/anum_keypad.h"
#include "ui/date_picker.h"
#include "ui/fm_tovrak.h"
#include "ui/message_window.h"
#include "ui/num_keypad.h"
#include "ui/qt_text.h"

namespace {

// The window's buttons without a service behind them: nothing connects,
// nothing is imported; a start only shows the running look.
class PictureService : public tovrak::ServiceControl {
 public:
  explicit PictureService(tovrak::ServiceState& state) : state_(state) {}
  void AutoStart() override {}
  void Tick() override {}
  void Start() override { state_.running = true; }
  void Pause() override { state_.running = false; }
  void TransferOrdersOf(const std::string&) override {}
  bool HasConnection() const override { return false; }

 private:
  tovrak::ServiceState& state_;
};

bool Save(QWidget* w, const QDir& dir, const char* name) {
  w->show();
  QCoreApplication::processEvents();
  const bool ok = w->grab().save(dir.filePath(name));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir.filePath(name)));
  return ok;
}

// A day of `stores` stores (twenty names, then again as second shops) as
// the board shows it: most complete, some waiting for their daily data,
// one in ten with a failure, one in ten silent.
tovrak::StoreBoard DemoBoard(int stores = 20) {
  using namespace tovrak;
  static const char* names[] = {"台北總店", "新竹門市", "台中門市", "板橋門市", "桃園門市",
                                "中壢門市", "新莊門市", "三重門市", "永和門市", "士林門市",
                                "內湖門市", "基隆門市", "宜蘭門市", "苗栗門市", "彰化門市",
                                "嘉義門市", "台南門市", "高雄門市", "屏東門市", "花蓮門市"};
  StoreBoard board;
  board.day = {2024, 1, 31, 0, 0, 0};
  char text[64];
  for (int i = 0; i < stores; ++i) {
    BoardStoreRow r;
    std::snprintf(text, sizeof text, "%03d", i + 1);
    r.storeID = text;
    r.storeName = names[i % 20];
    if (i >= 20) r.storeName.replace(r.storeName.size() - 6, 6, "二店");
    const bool silent = i % 20 == 12 || i % 20 == 18;
    r.orders = silent ? 0 : 1 + (i * 7) % 9;
    std::snprintf(text, sizeof text, "2024/01/31 %02d:%02d:10", 9 + i % 5, (i * 13) % 60);
    r.lastOrder = r.orders ? text : "";
    r.pickups = silent ? 0 : (i * 5) % 4;
    std::snprintf(text, sizeof text, "2024/01/31 %02d:%02d:42", 10 + i % 3, (i * 17) % 60);
    r.lastPickup = r.pickups ? text : "";
    r.dailyLoaded = !silent && i % 4 != 3;
    std::snprintf(text, sizeof text, "2024/01/31 21:%02d:05", (30 + i) % 60);
    r.dailyTime = r.dailyLoaded ? text : "";
    r.dailyFile = r.dailyLoaded ? "SE20240131_" + r.storeID + ".txt" : "";
    r.lastOkRow = silent ? 0 : 100 + i;
    if (i % 20 == 1 || i % 20 == 9) {
      r.lastFailure = "2024/01/31 13:4" + std::to_string(i % 10) + ":07";
      r.failureMessage = "PO訂單轉入失敗 檔名:PO240131S" + r.storeID + "-3.txt";
      r.lastFailRow = 200 + i;
    }
    board.rows.push_back(r);
  }
  const int day[24] = {0, 0,  0,  0, 0, 0, 2, 5, 14, 22, 18, 12,
                       9, 11, 13, 8, 6, 4, 3, 5, 9,  16, 7,  1};
  const int week[24] = {0, 0,  0,  0, 0, 1, 3, 6, 12, 19, 20, 14,
                        8, 10, 12, 9, 7, 5, 4, 6, 10, 13, 6,  2};
  for (int h = 0; h < 24; ++h) board.hours[h] = {day[h], week[h]};
  return board;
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

  ServiceState state;
  MainModel model(state);
  ActivityLog activity;
  model.ShowActivityOf(activity);
  PictureService service(state);
  fmTovrak window(model, service, [] { return false; });
  window.Form_Load();
  state.pass.LastCheckTime = "2024/01/31 13:45:07";
  state.pass.CheckTime = "2024/01/31 13:45:12";
  state.pass.ImportFile = "PO240131S012-2";
  state.settings.FTPRoot = "/srv/FTPDir";
  activity.Write("START", "服務已啟動...(2024/01/31 13:44:37)");
  activity.Write("資料轉入", "成功轉入PO訂單,檔名:PO240131S012-2.txt");
  activity.Write("連線", "無法連線到主機 HQDB");
  state.factories.AddItem("01\t中央廚房");
  state.factories.AddItem("02\t烘焙工廠");
  model.board.day = {2024, 1, 31, 0, 0, 0};
  model.board.followsToday = false;
  model.board.board = DemoBoard();
  window.Refresh();
  bool ok = true;
  const char* tabs[] = {"tab1-system-status.png", "tab2-settings.png", "tab3-other.png",
                        "tab4-store-board.png"};
  for (int i = 0; i < 4; ++i) {
    window.tabPage()->setCurrentIndex(i);
    ok &= Save(&window, out, tabs[i]);
  }
  // The window made larger: the grid and the chart grow, forty stores with
  // the troubled ones first by a click on 狀態.
  model.board.board = DemoBoard(40);
  model.board.SortBy(1);
  window.resize(1280, 900);
  window.Refresh();
  ok &= Save(&window, out, "tab4-store-board-large.png");
  model.board.SortBy(1);
  model.board.SortBy(1);
  // At the smallest size: a search, a store's activity picked, a message.
  window.resize(800, 536);
  model.board.search = "01";
  model.board.activityStore = "012";
  model.board.message = "服務作業中,完成後更新";
  window.Refresh();
  ok &= Save(&window, out, "tab4-store-board-search.png");
  model.board.search.clear();
  model.board.activityStore.clear();
  model.board.message.clear();
  model.board.board = DemoBoard();
  window.Refresh();

  // A click on store 012 of the board: the status tab shows its entries alone.
  model.board.ToggleActivityStore("012");
  window.Refresh();
  window.tabPage()->setCurrentIndex(0);
  ok &= Save(&window, out, "tab1-activity-of-012.png");
  model.board.ToggleActivityStore("012");
  service.Start();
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
