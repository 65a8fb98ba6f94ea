// Kvarza Ping: the process entry.
#include "app/Entry.h"
#include "app/Unit1.h"
#include "toolkit/Application.h"

int main() {
  kvarza::TApplication Application;
  kvarza::TForm1* Form1 = nullptr;
  // RunEntry gives the exit code: 0 once these steps return, 1 after an exception that escaped
  // them has been shown.
  return kvarza::RunEntry(Application, [&] {
    Application.Initialize();
    Application.SetMainFormOnTaskBar(true);
    Application.SetTitle("Проверка пинга серверов Кварзы");
    Application.CreateForm(Form1);
    Application.Run();
  });
}
