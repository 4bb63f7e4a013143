// A small library that registers the factory of "TestWidget" while it loads, as a library
// providing classes by name does. The factory tests copy it into a temporary install folder.
#include "foundation/notify/object_factory.h"

namespace {

class WidgetFactory : public IKorFactory {
 public:
  void* GetInterface() override { return this; }
  // The widget is an int: the argument's value, or 42 without argument.
  void* CreateObject(void* argument) override { return new int(argument ? *static_cast<int*>(argument) : 42); }
};

WidgetFactory s_factory;

struct Registrar {
  Registrar() { IKorFactoryManager::RegisterFactory("TestWidget", &s_factory); }
} s_registrar;

}  // namespace
