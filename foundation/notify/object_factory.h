#pragma once
// Objects made by class name. Libraries register a factory under a class name; a class name
// may also be bound to the library that provides it, which is then loaded (through the
// platform's library loader, confined to the install folder) when the name has no factory yet.
// Not locked: registration happens in the libraries' start-up on the loading thread.

#include <string>

// The base interface. No part of the system calls these operations; the first is pure so that
// each implementer says what it answers.
class IKorInterface {
 public:
  virtual void* GetInterface() = 0;
  virtual void AddRef() {}
  virtual void Release() {}
  virtual ~IKorInterface() = default;
};

class IKorFactory : public IKorInterface {
 public:
  // Unregisters the factory from every name it is bound to.
  ~IKorFactory() override;
  // The new object, or null.
  virtual void* CreateObject(void* argument) = 0;
};

class IKorFactoryManager {
 public:
  // Binds the name to the factory, replacing an earlier binding. True.
  static bool RegisterFactory(const std::string& className, IKorFactory* factory);
  // Removes every binding to the factory. True when there was one.
  static bool UnRegisterFactory(IKorFactory* factory);
  // The factory bound to the name, or null.
  static IKorFactory* GetFactory(const std::string& className);
  // An object of the class from its factory, loading the class's library first when the name
  // has no factory yet. Null on every miss.
  static void* CreateObj(const std::string& className, void* argument);
  // Binds the name to the file name of the library that provides the class. True.
  static bool RegisterDll(std::string className, std::u16string libraryFileName);

 private:
  IKorFactoryManager() = default;
  ~IKorFactoryManager() = default;
};
