#include "channels/plugin_registry.h"

namespace quelvo {
namespace {
PluginRegistry* currentRegistry = nullptr;
}

BinaryMessenger& PluginRegistrar::messenger() { return registry_.messenger(); }

void* PluginRegistrar::nativeView() const { return registry_.nativeView(); }

void PluginRegistrar::keepAlive(std::shared_ptr<void> object) {
  registry_.kept_.push_back(std::move(object));
}

void PluginRegistrar::provideNamed(const char* serviceName, std::shared_ptr<void> service) {
  registry_.provideNamed(serviceName, std::move(service));
}

PluginRegistry::PluginRegistry(BinaryMessenger& messenger) : messenger_(messenger) {}

PluginRegistry::~PluginRegistry() {
  if (currentRegistry == this) currentRegistry = nullptr;
}

PluginRegistrar& PluginRegistry::registrarFor(const std::string& pluginName) {
  auto& slot = registrars_[pluginName];
  if (!slot) {
    slot.reset(new PluginRegistrar(*this, pluginName));
    order_.push_back(pluginName);
  }
  return *slot;
}

std::shared_ptr<void> PluginRegistry::findNamed(const std::string& serviceName) const {
  auto it = services_.find(serviceName);
  return it == services_.end() ? nullptr : it->second;
}

void PluginRegistry::provideNamed(const std::string& serviceName, std::shared_ptr<void> service) {
  services_[serviceName] = std::move(service);
}

PluginRegistry* PluginRegistry::current() { return currentRegistry; }
void PluginRegistry::setCurrent(PluginRegistry* registry) { currentRegistry = registry; }

}  // namespace quelvo
