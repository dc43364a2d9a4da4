#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace vintrel_lib::shell {

// Values kept by type for the life of the application; commands look them up by their type.
class ManagedState {
 public:
  // A second registration of one type is a programming error and stops the process.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.emplace(std::type_index(typeid(T)), std::move(value));
    if (!inserted) {
      std::fprintf(stderr, "state for type '%s' is already being managed\n", typeid(T).name());
      std::abort();
    }
  }

  // The registered value of type T, or null when none is registered.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vintrel_lib::shell
