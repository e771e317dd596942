#pragma once
// The plug-in registry: each platform plug-in registers through its own registrar, and exposes
// typed C++ service interfaces that the application looks up by type (tests register fakes).
//
//   registry.registrarFor("keyring").provide<SecureStorage>(std::make_shared<LibsecretStorage>());
//   auto storage = PluginRegistry::current()->find<SecureStorage>();
//
// A service interface names itself with `static constexpr const char* kServiceName`.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channels/binary_messenger.h"

namespace quelvo {

class PluginRegistry;

class PluginRegistrar {
 public:
  const std::string& pluginName() const { return name_; }
  BinaryMessenger& messenger();

  template <class I>
  void provide(std::shared_ptr<I> service) {
    provideNamed(I::kServiceName, std::static_pointer_cast<void>(std::move(service)));
  }
  // The platform view the plug-ins attach to (a GtkWidget* on the desktop; null in tests).
  void* nativeView() const;
  // Keeps an object of the plug-in (a channel handler's owner) alive with the registry.
  void keepAlive(std::shared_ptr<void> object);

 private:
  friend class PluginRegistry;
  PluginRegistrar(PluginRegistry& registry, std::string name)
      : registry_(registry), name_(std::move(name)) {}
  void provideNamed(const char* serviceName, std::shared_ptr<void> service);
  PluginRegistry& registry_;
  std::string name_;
};

class PluginRegistry {
 public:
  explicit PluginRegistry(BinaryMessenger& messenger);
  ~PluginRegistry();
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  BinaryMessenger& messenger() { return messenger_; }
  void setNativeView(void* view) { nativeView_ = view; }
  void* nativeView() const { return nativeView_; }

  // The one registrar of the named plug-in (made on first use).
  PluginRegistrar& registrarFor(const std::string& pluginName);
  // Plug-in names in the order their registrars were made.
  const std::vector<std::string>& pluginNames() const { return order_; }

  template <class I>
  std::shared_ptr<I> find() const {
    return std::static_pointer_cast<I>(findNamed(I::kServiceName));
  }
  // Replaces the service of that type, whoever provided it.
  template <class I>
  void provide(std::shared_ptr<I> service) {
    provideNamed(I::kServiceName, std::static_pointer_cast<void>(std::move(service)));
  }

  // The registry of the running view (null before one exists). The application library reaches
  // its platform services through it.
  static PluginRegistry* current();
  static void setCurrent(PluginRegistry* registry);

 private:
  friend class PluginRegistrar;
  std::shared_ptr<void> findNamed(const std::string& serviceName) const;
  void provideNamed(const std::string& serviceName, std::shared_ptr<void> service);

  BinaryMessenger& messenger_;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
  std::vector<std::string> order_;
  std::map<std::string, std::shared_ptr<void>> services_;
  std::vector<std::shared_ptr<void>> kept_;
  void* nativeView_ = nullptr;
};

// Installs a registry as the current one while it lives (tests: one with fakes).
class ScopedPluginRegistry {
 public:
  explicit ScopedPluginRegistry(PluginRegistry& registry) : previous_(PluginRegistry::current()) {
    PluginRegistry::setCurrent(&registry);
  }
  ~ScopedPluginRegistry() { PluginRegistry::setCurrent(previous_); }
  ScopedPluginRegistry(const ScopedPluginRegistry&) = delete;
  ScopedPluginRegistry& operator=(const ScopedPluginRegistry&) = delete;

 private:
  PluginRegistry* previous_;
};

// The current registry's service of type I, or null when there is no registry or no such service.
template <class I>
std::shared_ptr<I> platformService() {
  auto* registry = PluginRegistry::current();
  return registry ? registry->find<I>() : nullptr;
}

}  // namespace quelvo
