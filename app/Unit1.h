// TForm1: the program's window. One button pings the four Kvarza servers in turn and the
// reply event writes two lines per server into the read-only memo.
#pragma once

#include "icmp/IcmpClient.h"
#include "rtl/Bytes.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ListBox.h"
#include "toolkit/Memo.h"

namespace kvarza {

class TForm1 : public TForm {
 public:
  // Creates the window from its definition: controls, host list and the echo client.
  explicit TForm1(TComponent* owner);

  // Owned by the form; set while the definition is loaded.
  TButton* Button1 = nullptr;
  TListBox* ListBox1 = nullptr;  // hidden: its Items are the host list
  TMemo* Memo1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TIcmpClient* IcmpClient1 = nullptr;

  // The check: empties the memo and pings every host of ListBox1 in order, a blank line
  // between hosts. An exception ends it at that host and passes on to the toolkit.
  void Button1Click(TComponent& Sender);
  // The report: "Сервер: <host> [<address>]" and "   время отклика: <ms> мс".
  void IcmpClient1Reply(TComponent& ASender, const TReplyStatus& AReplyStatus);
};

// The window icon: a 16 x 16 icon file of four white signal bars on blue.
TBytes Form1Icon();

}  // namespace kvarza
