// The service without a window as systemd runs it: a unit of Type=notify
// with a watchdog, its standard streams connected to the journal; and the
// same program on a terminal, unchanged.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "real_program.h"
#include "support/test_env.h"

namespace tovrak::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The socket systemd reads the service's notifications on.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval wait{0, 100000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~NotifySocket() { ::close(fd_); }
  bool bound() const { return bound_; }

  struct Message {
    std::string text;
    steady_clock::time_point at;
  };
  // Every message that arrives within `span`.
  std::vector<Message> Read(milliseconds span) {
    std::vector<Message> got;
    const auto end = steady_clock::now() + span;
    char buf[4096];
    while (steady_clock::now() < end) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) got.push_back({std::string(buf, static_cast<size_t>(n)), steady_clock::now()});
    }
    return got;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

std::string DeviceAndInode(const std::string& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Ready once started, its status, the watchdog fed while it waits for its
// automatic start, stopping at the end signal; exit code 0 and a stop line.
TEST(SystemdTest, UnderSystemdItNotifiesAndFeedsTheWatchdogOnATerminalItIsUnchanged) {
  struct Case {
    const char* what;
    bool systemd;
    int signal;
    std::string expectedErr;  // a regular expression
  };
  const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d  )";
  const Case cases[] = {
      {"under systemd", true, SIGTERM, "<6>本作業30秒後自動啟動\n<6>服務結束: SIGTERM\n"},
      {"on a terminal", false, SIGINT,
       stamp + "本作業30秒後自動啟動\n" + stamp + "服務結束: SIGINT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    fs::create_directories(root / "prog");
    RealProgram service(root / "prog", "TovrakNotify", Build::Headless);
    service.WriteIni({{"CheckInterval", "2"}});
    NotifySocket notify(root / "notify");
    ASSERT_TRUE(notify.bound());
    if (c.systemd) {
      Spit(service.Path("stderr.txt"), "");
      service.SetEnv("NOTIFY_SOCKET", root / "notify");
      service.SetEnv("WATCHDOG_USEC", "1000000");
      service.SetEnv("JOURNAL_STREAM", DeviceAndInode(service.Path("stderr.txt")));
    }
    service.Start();
    const auto running = notify.Read(milliseconds(3500));
    ASSERT_TRUE(service.Running());
    const int code = service.Signal(c.signal);
    const auto ending = notify.Read(milliseconds(300));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::regex_match(service.ErrorOutput(), std::regex(c.expectedErr)))
        << service.ErrorOutput();
    if (!c.systemd) {
      EXPECT_TRUE(running.empty() && ending.empty());
      continue;
    }
    std::vector<std::string> said;
    std::vector<steady_clock::time_point> fed;
    for (const auto& m : running) {
      if (m.text == "WATCHDOG=1")
        fed.push_back(m.at);
      else
        said.push_back(m.text);
    }
    EXPECT_EQ(said, (std::vector<std::string>{"READY=1", "STATUS=本作業30秒後自動啟動"}));
    // Fed again and again within the watchdog's second, with nothing else to do.
    EXPECT_GE(fed.size(), 4u);
    for (size_t i = 1; i < fed.size(); ++i)
      EXPECT_LT(fed[i] - fed[i - 1], milliseconds(1000)) << "between feeds " << i - 1 << "," << i;
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(ending.back().text, "STOPPING=1");
  }
}

// Systemd shows a start that went wrong as a failure: a non-zero exit code
// and, in the journal, error lines.
TEST(SystemdTest, AFailedStartOrASecondInstanceEndsNonZeroWithAnErrorLine) {
  TempDir root;
  fs::create_directories(root / "first");
  fs::create_directories(root / "second");
  RealProgram first(root / "first", "TovrakTwice", Build::Headless);
  first.WriteIni({{"CheckInterval", "2"}});
  first.Start();
  ASSERT_TRUE(first.Running());
  std::this_thread::sleep_for(milliseconds(500));  // it holds the mark
  RealProgram second(root / "second", "TovrakTwice", Build::Headless);
  fs::create_directories(root / "broken");
  RealProgram broken(root / "broken", "TovrakBroken", Build::Headless);
  Spit(broken.Path("LOG"), "a file where its LOG folder belongs");
  struct Case {
    const char* what;
    RealProgram& program;
    std::vector<std::string> args;
    std::string errorLine;
  };
  Case cases[] = {
      // The same configuration as the first.
      {"another instance runs", second, {"--config", root / "first"}, "<3>另一個 Tovrak 已在執行"},
      {"its LOG folder cannot be made",
       broken,
       {},
       "<3>服務結束: 啟動失敗 (見錯誤記錄 " + broken.exeName() + ".ERR)"},
  };
  for (Case& c : cases) {
    Spit(c.program.Path("stderr.txt"), "");
    c.program.SetEnv("JOURNAL_STREAM", DeviceAndInode(c.program.Path("stderr.txt")));
    c.program.Start(c.args);
    EXPECT_EQ(c.program.WaitExit(30), 1) << c.what;
    const auto lines = Lines(c.program.ErrorOutput());
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.errorLine), lines.end())
        << c.what << "\n"
        << c.program.ErrorOutput();
    // The error box's text too, every line of it.
    for (const std::string& l : lines)
      EXPECT_TRUE(std::regex_match(l, std::regex("<[36]>.*"))) << c.what << ": " << l;
  }
  EXPECT_EQ(first.Terminate(), 0);
}

// Standard output and error both on the journal, as systemd connects them:
// the automatic start finds no database. Each line has its priority and no
// time stamp: the connection's failure an error, the retry a warning.
TEST(SystemdTest, OnTheJournalEveryLineHasItsPriorityAndNoTimeStamp) {
  TempDir root;
  fs::create_directories(root / "prog");
  fs::create_directories(root / "FTPDir/StoreDD");
  RealProgram service(root / "prog", "TovrakJournal", Build::Headless);
  // Nothing listens on port 1: the connection is refused at once.
  service.WriteServiceIni(root / "FTPDir/StoreDD", "", {{"DBPort", "1"}});
  Spit(service.Path("stdout.txt"), "");
  fs::create_hard_link(service.Path("stdout.txt"), service.Path("stderr.txt"));
  service.SetEnv("JOURNAL_STREAM", DeviceAndInode(service.Path("stdout.txt")));
  service.Start();
  ASSERT_TRUE(service.WaitForOutput({"<4>自動啟動失敗,1分鐘後重試"}, 90)) << service.Output();
  EXPECT_EQ(service.Terminate(), 0);
  const auto lines = Lines(service.Output());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "<6>本作業30秒後自動啟動");
  EXPECT_EQ(lines.back(), "<6>服務結束: SIGTERM");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("<3>連線  ");
  })) << service.Output();
  for (const std::string& l : lines)
    EXPECT_TRUE(std::regex_match(l, std::regex("<[346]>\\D.*"))) << l;
}

}  // namespace
}  // namespace tovrak::test
