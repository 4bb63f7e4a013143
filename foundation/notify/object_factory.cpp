#include "foundation/notify/object_factory.h"

#include <map>

#include "platform/win/module.h"

namespace {
std::map<std::string, IKorFactory*>* s_pFactories = nullptr;
std::map<std::string, std::u16string>* s_pLibraries = nullptr;

// Deletes the registries when the library is unloaded; factories destroyed later find none.
struct CRemoveRegistries {
  ~CRemoveRegistries() {
    delete s_pFactories;
    s_pFactories = nullptr;
    delete s_pLibraries;
    s_pLibraries = nullptr;
  }
} s_removeRegistries;

std::map<std::string, IKorFactory*>& Factories() {
  if (s_pFactories == nullptr) s_pFactories = new std::map<std::string, IKorFactory*>;
  return *s_pFactories;
}

std::map<std::string, std::u16string>& Libraries() {
  if (s_pLibraries == nullptr) s_pLibraries = new std::map<std::string, std::u16string>;
  return *s_pLibraries;
}

// The factory bound to the name; `found` tells a missing name from one bound to null.
IKorFactory* Lookup(const std::string& className, bool& found) {
  auto it = Factories().find(className);
  found = it != Factories().end();
  return found ? it->second : nullptr;
}
}  // namespace

IKorFactory::~IKorFactory() { IKorFactoryManager::UnRegisterFactory(this); }

bool IKorFactoryManager::RegisterFactory(const std::string& className, IKorFactory* factory) {
  Factories()[className] = factory;
  return true;
}

bool IKorFactoryManager::UnRegisterFactory(IKorFactory* factory) {
  if (s_pFactories == nullptr || factory == nullptr) return false;
  return std::erase_if(*s_pFactories, [factory](const auto& entry) { return entry.second == factory; }) != 0;
}

IKorFactory* IKorFactoryManager::GetFactory(const std::string& className) {
  bool found = false;
  return Lookup(className, found);
}

void* IKorFactoryManager::CreateObj(const std::string& className, void* argument) {
  bool found = false;
  IKorFactory* factory = Lookup(className, found);
  if (!found) {
    auto library = Libraries().find(className);
    if (library == Libraries().end()) return nullptr;
    // A copy: the library's start-up may bind names anew while it loads.
    std::u16string fileName = library->second;
    // The library's start-up registers its factories; the module stays loaded.
    if (LoadLibraryW(fileName.c_str()) == nullptr) return nullptr;
    factory = Lookup(className, found);
    if (!found) return nullptr;
  }
  return factory != nullptr ? factory->CreateObject(argument) : nullptr;
}

bool IKorFactoryManager::RegisterDll(std::string className, std::u16string libraryFileName) {
  Libraries()[std::move(className)] = std::move(libraryFileName);
  return true;
}
