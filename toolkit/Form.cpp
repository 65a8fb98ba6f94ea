/*
 * Keeps a form's window properties and sends each change to a peer created by the owning
 * application. The constructor sends the defaults once, so the form and its peer start in step.
 * Controls register through InsertControl. All controls are kept in creation order, and tab-stop
 * controls also in a tab list that is resent to the peer after each change. Closing the main form,
 * by the user or by Close, terminates the application.
 */
#include "toolkit/Form.h"

#include <algorithm>
#include <utility>

#include "toolkit/Application.h"
#include "toolkit/Control.h"

namespace kvarza {

namespace {

TApplication& ApplicationOf(TComponent* owner) {
  // Walks up the owner chain, so a form owned indirectly by the application is accepted. Reaching
  // a null owner raises.
  for (TComponent* component = owner; component != nullptr; component = component->Owner())
    if (auto* application = dynamic_cast<TApplication*>(component)) return *application;
  throw Exception("A form must be owned by the application");
}

}  // namespace

TForm::TForm(TComponent* owner)
    : TComponent(owner), FApplication(ApplicationOf(owner)), FPeer(FApplication.Peer().CreateForm()) {
  FPeer->SetClientSize(FClientSize);
  FPeer->SetBorderStyle(FBorderStyle);
  FPeer->SetBorderIcons(FBorderIcons);
  FPeer->SetPosition(FPosition, FDesigned);
  FPeer->SetColor(FColor);
  // The user's close runs Closed under DispatchEvent, so an exception from it is shown instead of
  // reaching the peer.
  FPeer->SetOnClose([this] { FApplication.DispatchEvent([this] { Closed(); }); });
}

TForm::~TForm() = default;

void TForm::SetName(std::string name) {
  FPeer->SetName(name);
  TComponent::SetName(std::move(name));
}

void TForm::SetCaption(std::string caption) {
  FCaption = std::move(caption);
  FPeer->SetCaption(FCaption);
}

void TForm::SetLeft(int left) {
  FDesigned.X = left;
  FPeer->SetPosition(FPosition, FDesigned);
}

void TForm::SetTop(int top) {
  FDesigned.Y = top;
  FPeer->SetPosition(FPosition, FDesigned);
}

void TForm::SetClientWidth(int width) {
  FClientSize.Width = width;
  FPeer->SetClientSize(FClientSize);
}

void TForm::SetClientHeight(int height) {
  FClientSize.Height = height;
  FPeer->SetClientSize(FClientSize);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  FBorderStyle = style;
  FPeer->SetBorderStyle(style);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  FPeer->SetBorderIcons(icons);
}

void TForm::SetPosition(TPosition position) {
  FPosition = position;
  FPeer->SetPosition(FPosition, FDesigned);
}

void TForm::SetColor(TColor color) {
  FColor = color;
  FPeer->SetColor(color);
}

void TForm::SetFont(const TFont& font) {
  FFont = font;
  // Each control decides for itself; those with ParentFont off keep their own font.
  for (TControl* control : FControls) control->ParentFontChanged();
}

void TForm::SetIcon(TBytes iconFile) {
  FIcon = std::move(iconFile);
  FPeer->SetIcon(FIcon.View());
}

void TForm::Show() {
  FPeer->Show();
  // Focus is chosen only after the window is shown, and only when no control holds it yet.
  if (ActiveControl() == nullptr) SelectFirst();
}

void TForm::Close() {
  FPeer->Close();
  // The peer does not raise its close callback for Close, so Closed is called here directly.
  Closed();
}

void TForm::Closed() {
  if (FApplication.MainForm() == this) FApplication.Terminate();
}

TControl* TForm::ActiveControl() const {
  for (TControl* control : FControls)
    if (control->Focused()) return control;
  return nullptr;
}

void TForm::SelectFirst() {
  for (TControl* control : FTabList) {
    if (control->CanFocus()) {
      control->SetFocus();
      return;
    }
  }
}

void TForm::InsertControl(TControl& control) {
  FControls.push_back(&control);
  if (control.TabStop()) {
    FTabList.push_back(&control);
    UpdateTabOrder();
  }
}

int TForm::TabPosition(const TControl& control) const {
  const auto found = std::find(FTabList.begin(), FTabList.end(), &control);
  return found == FTabList.end() ? -1 : static_cast<int>(found - FTabList.begin());
}

void TForm::MoveInTabOrder(TControl& control, int position) {
  const auto found = std::find(FTabList.begin(), FTabList.end(), &control);
  if (found == FTabList.end()) return;
  FTabList.erase(found);
  const int last = static_cast<int>(FTabList.size());
  // The position is clamped after the erase. With three other tab stops, 7 becomes 3 (the end) and
  // -2 becomes 0.
  FTabList.insert(FTabList.begin() + std::clamp(position, 0, last), &control);
  UpdateTabOrder();
}

void TForm::UpdateTabOrder() {
  std::vector<backend::IControlPeer*> order;
  order.reserve(FTabList.size());
  for (TControl* control : FTabList) order.push_back(&control->FPeer);
  FPeer->SetTabOrder(order);
}

}  // namespace kvarza
