// TComponent: the root of every component, with the owner tree that destroys what a
// component owns together with it. It lives in the run time because both the socket
// components and the toolkit's controls derive from it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvarza {

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr) : FOwner(owner) {}
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return FOwner; }
  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)).get(); }

  // Creates a component owned by this one; it lives until this one is destroyed.
  template <class T, class... Args>
  T& CreateOwned(Args&&... args) {
    auto owned = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& result = *owned;
    FComponents.push_back(std::move(owned));
    return result;
  }

 private:
  TComponent* FOwner;
  std::string FName;
  std::vector<std::unique_ptr<TComponent>> FComponents;
};

}  // namespace kvarza
