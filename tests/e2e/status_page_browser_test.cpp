// The status page of the real program as a browser draws it: Debian's
// headless Chromium loads "/" after a pass over real store files and takes a
// screenshot, which must be written and show something besides the
// background (a page that failed to load or to render is one colour).
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <set>

#include "db/db_test_env.h"
#include "db/dialect.h"
#include "e2e_env.h"
#include "real_program.h"
#include "status_e2e_support.h"
#include "support/store_files.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

// The share of pixels whose colour differs from the top-left one, and the
// number of distinct colours.
struct Drawn {
  double notBackground = 0;
  size_t colours = 0;
};
Drawn DrawnOn(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  long differ = 0;
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p != background) ++differ;
      if (colours.size() < 1000) colours.insert(p);
    }
  return {double(differ) / (double(image.width()) * image.height()), colours.size()};
}

TEST(StatusPageBrowserTest, HeadlessChromiumDrawsThePageAfterAPass) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
  ASSERT_FALSE(TestPgPort().empty()) << "start the test server with scripts/pg-start.sh";
  TempDir root;
  const std::string app = root / "app", incoming = root / "FTPDir/StoreDD";
  for (const std::string& d : {app, incoming}) fs::create_directories(d);
  const std::string store = ShortUnique("B");
  const std::string goodFile = "PO" + store + "g_" + store + ".txt";
  const std::string badFile = "PO" + store + "f_" + store + ".txt";
  WriteStoreFile(incoming + "/" + goodFile, OrderLines(store + "g", store, {"鳳梨酥"}));
  WriteStoreFile(incoming + "/" + badFile, {"TABLECSV_NoSuchTable", "a,b", "1,2"});
  auto hq = OpenDatabase("ZHQ");
  struct Cleanup {
    Connection& hq;
    std::string store;
    ~Cleanup() {
      for (const char* t : {"PO_I", "PO_H"})
        hq.Execute(std::string("DELETE FROM ") + t + " WHERE StoreID = " + QuotStr(store));
    }
  } cleanup{*hq, store};

  const int port = FreeLoopbackPort();
  RealProgram program(app, "TovrakShot");
  program.WriteServiceIni(incoming, "", {{"StatusPort", std::to_string(port)}});
  program.Start();
  ASSERT_TRUE(program.WaitForOutput(
      {"成功轉入PO訂單,檔名:" + goodFile, "PO訂單轉入失敗, 檔名:" + badFile}, 120))
      << program.Output();

  const std::string shot = root / "page.png";
  const std::string command = std::string("timeout 120 ") + kChromium +
                              " --headless --no-sandbox --disable-gpu --hide-scrollbars"
                              " --user-data-dir='" +
                              (root / "chromium") + "' --screenshot='" + shot +
                              "' --window-size=1280,900 http://127.0.0.1:" + std::to_string(port) +
                              "/ >'" + (root / "chromium.log") + "' 2>&1";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(program.Terminate(), 0);
  ASSERT_EQ(rc, 0) << Slurp(root / "chromium.log");
  ASSERT_TRUE(fs::exists(shot)) << Slurp(root / "chromium.log");

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(shot))) << "not a picture: " << shot;
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 900);
  const Drawn drawn = DrawnOn(image);
  // Text, the board's coloured cells and the chart: far more than a blank
  // page or a lone error line.
  EXPECT_GT(drawn.notBackground, 0.05);
  EXPECT_GT(drawn.colours, 20u);
}

}  // namespace
}  // namespace tovrak::test
