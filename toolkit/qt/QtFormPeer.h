// The form peer on Qt Widgets: a top-level QWidget whose children are the controls.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "toolkit/Backend.h"

namespace kvarza::qt {

// The top-level widget; reports a close by the user.
class QtFormWidget : public QWidget {
 public:
  QtFormWidget() = default;
  backend::TCallback OnUserClose;
  bool ClosingByProgram = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class QtFormPeer : public backend::IFormPeer {
 public:
  QtFormPeer();
  ~QtFormPeer() override;

  void SetName(const std::string& name) override;
  void SetCaption(const std::string& caption) override;
  void SetClientSize(const TSize& size) override;
  void SetBorderStyle(TFormBorderStyle style) override;
  void SetBorderIcons(TBorderIcons icons) override;
  void SetPosition(TPosition position, const TPoint& designed) override;
  void SetColor(TColor color) override;
  void SetIcon(std::span<const std::uint8_t> iconFile) override;
  void SetTabOrder(const std::vector<backend::IControlPeer*>& order) override;
  void SetOnClose(backend::TCallback onClose) override;
  void Show() override;
  void Close() override;
  bool Visible() const override;
  backend::IButtonPeer& CreateButton() override;
  backend::IMemoPeer& CreateMemo() override;
  backend::IListBoxPeer& CreateListBox() override;
  backend::ILabelPeer& CreateLabel() override;

  QWidget& Widget() const noexcept { return *FWidget; }

 private:
  void UpdateFrame();
  void CentreOnScreen();
  template <class Peer>
  Peer& Adopt(std::unique_ptr<Peer> peer);

  // Destroyed after the widget (declared before it), so no control peer outlives the
  // form's widget tree with a callback still connected.
  std::vector<std::unique_ptr<backend::IControlPeer>> FControls;
  std::unique_ptr<QtFormWidget> FWidget;
  TSize FClientSize;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TPoint FDesigned;
  bool FPlaced = false;
};

}  // namespace kvarza::qt
