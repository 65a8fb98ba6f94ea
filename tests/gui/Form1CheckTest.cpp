// The check command with real raw sockets: run inside a private network namespace
// (tests/tools/private-netns.sh with tests/gui/kvarza-hosts), where s1..s4.kvarza.net are
// loopback addresses and every other name is unknown to the resolver.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "GuiTestSupport.h"
#include "app/Unit1.h"

namespace kvarza::test {
namespace {

bool SocketAllowed(int type) {
  const int fd = socket(AF_INET, type, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A decimal number as the report writes it: digits, no leading zero, no blank.
bool IsDecimal(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Dotted decimal: four numbers of at most 255 between three periods.
bool IsDottedQuad(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const std::size_t end = part < 3 ? text.find('.') : text.size();
    if (end == std::string_view::npos) return false;
    const std::string_view number = text.substr(0, end);
    if (!IsDecimal(number) || number.size() > 3 || std::stoi(std::string(number)) > 255) return false;
    text.remove_prefix(part < 3 ? end + 1 : end);
  }
  return text.empty();
}

// The text between prefix and suffix, when line is made of them; otherwise nothing.
std::optional<std::string_view> Between(std::string_view line, std::string_view prefix, std::string_view suffix) {
  if (line.size() < prefix.size() + suffix.size() || !line.starts_with(prefix) || !line.ends_with(suffix))
    return std::nullopt;
  return line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
}

class Form1CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("KVARZA_IN_PRIVATE_NETNS") == nullptr)
      GTEST_SKIP() << "runs only inside tests/tools/private-netns.sh";
    Form1 = std::make_unique<TForm1>(&Application());
    ShowAndActivate(*Form1);
  }
  void TearDown() override { Form1.reset(); }

  QPushButton& Button1() { return WidgetOf<QPushButton>(*Form1, *Form1->Button1); }
  QPlainTextEdit& Memo1() { return WidgetOf<QPlainTextEdit>(*Form1, *Form1->Memo1); }
  void SetHosts(std::vector<std::string> hosts) { Form1->ListBox1->Items().Assign(std::move(hosts)); }
  TErrorBoxSeen Click() {
    return WithErrorBoxAnswered([this] { QTest::mouseClick(&Button1(), Qt::LeftButton); });
  }
  std::vector<std::string> Lines() const { return Form1->Memo1->Lines().ToVector(); }

  // Two report lines and a blank line between hosts, each host in list order.
  void ExpectReport(const std::vector<std::string>& hosts) {
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), hosts.size() * 3 - 1);
    for (std::size_t host = 0; host < hosts.size(); ++host) {
      const auto address = Between(lines[host * 3], "Сервер: " + hosts[host] + " [", "]");
      EXPECT_TRUE(address && IsDottedQuad(*address) && address->starts_with("127.")) << lines[host * 3];
      const auto time = Between(lines[host * 3 + 1], "   время отклика: ", " мс");
      EXPECT_TRUE(time && IsDecimal(*time)) << lines[host * 3 + 1];
      if (host + 1 < hosts.size()) {
        EXPECT_EQ(lines[host * 3 + 2], "");
      }
    }
    // What the user sees is what the memo holds.
    QStringList shown;
    for (const std::string& line : lines) shown << QString::fromStdString(line);
    EXPECT_EQ(ShownLines(Memo1()), shown);
  }

  std::unique_ptr<TForm1> Form1;
};

TEST_F(Form1CheckTest, DefinedHostsGiveElevenLines) {
  const std::uint16_t before = Form1->IcmpClient1->SequenceCounter();
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 0) << box.Text.toStdString();
  ASSERT_EQ(Lines().size(), 11u);
  ExpectReport({"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"});
  EXPECT_EQ(Form1->IcmpClient1->SequenceCounter(), before + 4);
}

TEST_F(Form1CheckTest, TestHostsGiveElevenLines) {
  SetHosts({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"});
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 0) << box.Text.toStdString();
  ExpectReport({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"});
  EXPECT_EQ(Form1->IcmpClient1->Host(), "127.0.0.4");
}

TEST_F(Form1CheckTest, UnknownHostStopsTheCheckWithTheErrorBox) {
  SetHosts({"s1.kvarza.net", "missing.kvarza.test", "s3.kvarza.net", "s4.kvarza.net"});
  const std::uint16_t before = Form1->IcmpClient1->SequenceCounter();
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString::fromUtf8("Socket Error # 11001\nHost not found."));
  EXPECT_EQ(box.Title, QString::fromUtf8(ApplicationTitle));
  EXPECT_EQ(box.Icon, QMessageBox::Critical);
  // The first host's lines and the separator stay; the third and fourth were not pinged.
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(ShownLines(Memo1()).size(), 3);
  EXPECT_EQ(Form1->IcmpClient1->Host(), "missing.kvarza.test");
  EXPECT_EQ(Form1->IcmpClient1->SequenceCounter(), before + 1);
  // The window stays usable: the next check runs.
  SetHosts({"s2.kvarza.net"});
  EXPECT_EQ(Click().Count, 0);
  ExpectReport({"s2.kvarza.net"});
}

TEST_F(Form1CheckTest, SecondCheckReplacesTheFirst) {
  SetHosts({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"});
  Click();
  const std::uint16_t afterFirst = Form1->IcmpClient1->SequenceCounter();
  SetHosts({"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"});
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 0);
  ExpectReport({"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"});
  // The echoes of the second check carry the numbers after the first's.
  EXPECT_EQ(Form1->IcmpClient1->SequenceCounter(), afterFirst + 4);
}

TEST_F(Form1CheckTest, EnterOnTheFocusedButtonRunsTheCheck) {
  SetHosts({"s1.kvarza.net", "s2.kvarza.net"});
  ASSERT_EQ(QApplication::focusWidget(), &Button1());
  const TErrorBoxSeen box = WithErrorBoxAnswered([this] { QTest::keyClick(&Button1(), Qt::Key_Return); });
  EXPECT_EQ(box.Count, 0);
  ExpectReport({"s1.kvarza.net", "s2.kvarza.net"});
}

// As a user who is not root, where the system gives ICMP datagram sockets to the user's
// group: the check runs as with raw sockets (the ctest entry drops CAP_NET_RAW and opens
// the namespace's ping_group_range).
TEST_F(Form1CheckTest, WithoutRawSocketRightTheCheckRunsOverDatagramSockets) {
  if (SocketAllowed(SOCK_RAW)) GTEST_SKIP() << "this process may open raw sockets";
  ASSERT_TRUE(SocketAllowed(SOCK_DGRAM)) << "the namespace gives no ICMP datagram sockets";
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 0) << box.Text.toStdString();
  ExpectReport({"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"});
}

// Neither socket kind allowed (the ctest entry drops CAP_NET_RAW; a fresh namespace gives
// ICMP datagram sockets to no group).
TEST_F(Form1CheckTest, WithoutAnySocketRightTheBoxSaysAccessDenied) {
  if (SocketAllowed(SOCK_RAW) || SocketAllowed(SOCK_DGRAM)) GTEST_SKIP() << "this process may open ICMP sockets";
  const TErrorBoxSeen box = Click();
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString::fromUtf8("Socket Error # 10013\nAccess denied."));
  EXPECT_EQ(box.Title, QString::fromUtf8(ApplicationTitle));
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace kvarza::test
