// The floor for the window's start-up and memory: a bare Qt Widgets window with the
// client size of kvarza-ping's window and nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("bare window");
  window.setFixedSize(321, 267);
  window.show();
  return application.exec();
}
