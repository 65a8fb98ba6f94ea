#include "app/Unit1.h"

#include <array>
#include <cstddef>
#include <string>

#include "toolkit/IconFile.h"

namespace kvarza {

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  // The window definition, property by property. Positions and sizes are pixels at 96
  // pixels per inch.
  SetName("Form1");
  SetLeft(0);
  SetTop(0);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetBorderStyle(bsSingle);
  SetCaption("Проверка пинга серверов Кварзы");
  SetClientWidth(321);
  SetClientHeight(267);
  SetColor(clBtnFace);
  SetFont(TFont{"Tahoma", -11, clWindowText, 0});
  SetIcon(Form1Icon());
  SetPosition(poScreenCenter);

  // Creation order is stacking order: the labels first, the windowed controls above them.
  Label1 = &CreateOwned<TLabel>();
  Label1->SetName("Label1");
  Label1->SetBounds(8, 183, 305, 34);
  Label1->SetAlignment(taCenter);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetCaption("на ОС Windows XP и выше может потребоваться запуск программы от имени администратора");

  Label2 = &CreateOwned<TLabel>();
  Label2->SetName("Label2");
  Label2->SetBounds(248, 247, 65, 13);
  Label2->SetFont(TFont{"Tahoma", -11, clSilver, 0});
  Label2->SetCaption("© Kvarza");

  Button1 = &CreateOwned<TButton>();
  Button1->SetName("Button1");
  Button1->SetBounds(8, 216, 305, 25);
  Button1->SetCaption("Выполнить проверку");
  Button1->SetTabOrder(0);
  Button1->SetOnClick([this](TComponent& Sender) { Button1Click(Sender); });

  ListBox1 = &CreateOwned<TListBox>();
  ListBox1->SetName("ListBox1");
  ListBox1->SetBounds(-57, 56, 129, 57);
  ListBox1->SetVisible(false);
  ListBox1->SetItemHeight(13);
  ListBox1->Items().Assign({"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"});
  ListBox1->SetTabOrder(1);

  Memo1 = &CreateOwned<TMemo>();
  Memo1->SetName("Memo1");
  Memo1->SetBounds(8, 8, 305, 169);
  Memo1->SetReadOnly(true);
  Memo1->SetTabOrder(2);

  IcmpClient1 = &CreateOwned<TIcmpClient>();
  IcmpClient1->SetName("IcmpClient1");
  IcmpClient1->SetHost(ListBox1->Items()[0]);
  IcmpClient1->SetProtocol(1);
  IcmpClient1->SetProtocolIPv6(58);
  IcmpClient1->SetIPVersion(ivIPv4);
  IcmpClient1->SetPacketSize(32);
  IcmpClient1->SetOnReply(
      [this](TComponent& ASender, const TReplyStatus& AReplyStatus) { IcmpClient1Reply(ASender, AReplyStatus); });
}

void TForm1::Button1Click(TComponent& /*Sender*/) {
  Memo1->Lines().Clear();
  // The count is read anew on every pass.
  for (int index = 0; index < ListBox1->Items().Count(); ++index) {
    if (index > 0) Memo1->Lines().Add("");
    IcmpClient1->SetHost(ListBox1->Items()[index]);
    IcmpClient1->PingHost("", 0);
  }
}

void TForm1::IcmpClient1Reply(TComponent& /*ASender*/, const TReplyStatus& AReplyStatus) {
  Memo1->Lines().Add("Сервер: " + IcmpClient1->Host() + " [" + AReplyStatus.SourceAddress + "]");
  Memo1->Lines().Add("   время отклика: " + std::to_string(AReplyStatus.RoundTripMs) + " мс");
}

TBytes Form1Icon() {
  // Four white bars of rising height on a blue square with a darker rim: one bar per
  // server. Every pixel is opaque.
  constexpr std::uint32_t Rim = 0x0B3D91;
  constexpr std::uint32_t Blue = 0x1E6FD9;
  constexpr std::uint32_t Bar = 0xFFFFFF;
  std::array<std::uint32_t, 256> pixels{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool rim = x == 0 || y == 0 || x == 15 || y == 15;
      std::uint32_t colour = rim ? Rim : Blue;
      // Bars two pixels wide at x = 3, 6, 9, 12, standing on row 12.
      const int bar = (x - 3) / 3;
      const bool inBar = x >= 3 && x <= 13 && (x - 3) % 3 != 2 && bar < 4;
      if (!rim && inBar && y <= 12 && y >= 12 - 2 * (bar + 1) - 1) colour = Bar;
      pixels[static_cast<std::size_t>(y * 16 + x)] = colour;
    }
  }
  return IconFile16(pixels);
}

}  // namespace kvarza
