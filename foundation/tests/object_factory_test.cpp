#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/notify/object_factory.h"
#include "platform/win/text.h"

namespace {

// Makes objects that remember which factory made them.
class TagFactory : public IKorFactory {
 public:
  explicit TagFactory(int tag) : mTag(tag) {}
  void* GetInterface() override { return this; }
  void* CreateObject(void* argument) override { return argument ? argument : &mTag; }
  int mTag;
};

class ObjectFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kor_factory_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    install_ = dir_ + "/install";
    std::filesystem::create_directories(install_ + "/lib");
    std::filesystem::create_directories(dir_ + "/outside");
    setenv("KOR_INSTALL_DIR", install_.c_str(), 1);
    std::filesystem::copy_file(KOR_TEST_FACTORY_MODULE, install_ + "/lib/libtestfactory.so");
    std::filesystem::copy_file(KOR_TEST_FACTORY_MODULE, dir_ + "/outside/libtestfactory.so");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_, install_;
};

}  // namespace

TEST_F(ObjectFactory, LaterRegistrationWinsAndDestroyedFactoriesLeave) {
  TagFactory first(1), both(3);
  auto second = std::make_unique<TagFactory>(2);
  EXPECT_TRUE(IKorFactoryManager::RegisterFactory("Part", &first));
  EXPECT_TRUE(IKorFactoryManager::RegisterFactory("Part", second.get()));
  EXPECT_EQ(IKorFactoryManager::GetFactory("Part"), second.get());
  EXPECT_EQ(*static_cast<int*>(IKorFactoryManager::CreateObj("Part", nullptr)), 2);
  int argument = 9;
  EXPECT_EQ(IKorFactoryManager::CreateObj("Part", &argument), &argument);

  second.reset();
  EXPECT_EQ(IKorFactoryManager::GetFactory("Part"), nullptr);
  EXPECT_EQ(IKorFactoryManager::CreateObj("Part", nullptr), nullptr);

  IKorFactoryManager::RegisterFactory("A", &both);
  IKorFactoryManager::RegisterFactory("B", &both);
  EXPECT_TRUE(IKorFactoryManager::UnRegisterFactory(&both));
  EXPECT_FALSE(IKorFactoryManager::UnRegisterFactory(&both));
  for (const char* name : {"A", "B", "Unknown", ""}) EXPECT_EQ(IKorFactoryManager::GetFactory(name), nullptr) << name;
}

TEST_F(ObjectFactory, LibraryBoundToTheNameIsLoadedOnFirstUse) {
  EXPECT_TRUE(IKorFactoryManager::RegisterDll("TestWidget", u"testfactory.dll"));
  EXPECT_EQ(IKorFactoryManager::GetFactory("TestWidget"), nullptr);
  std::unique_ptr<int> widget(static_cast<int*>(IKorFactoryManager::CreateObj("TestWidget", nullptr)));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(*widget, 42);
  EXPECT_NE(IKorFactoryManager::GetFactory("TestWidget"), nullptr);

  // From now on the factory is used directly: the library file is no longer needed.
  std::filesystem::remove(install_ + "/lib/libtestfactory.so");
  int value = 7;
  std::unique_ptr<int> again(static_cast<int*>(IKorFactoryManager::CreateObj("TestWidget", &value)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, 7);
}

TEST_F(ObjectFactory, EveryMissGivesNull) {
  TagFactory unused(1);
  IKorFactoryManager::RegisterFactory("NullBound", nullptr);
  IKorFactoryManager::RegisterDll("NullBound", u"testfactory.dll");
  struct Case { const char* name; std::u16string library; } cases[] = {
      {"Unbound", u""},
      {"Missing", u"nosuch.dll"},
      {"Outside", win::ToUtf16(dir_ + "/outside/libtestfactory.so")},
      {"Escaping", u"../outside/libtestfactory.so"},
      {"NotProvided", u"testfactory.dll"},  // the library loads but registers another name
      {"NullBound", u"testfactory.dll"},    // bound to no factory
  };
  for (const auto& c : cases) {
    if (!c.library.empty() && std::string(c.name) != "NullBound") IKorFactoryManager::RegisterDll(c.name, c.library);
    EXPECT_EQ(IKorFactoryManager::CreateObj(c.name, nullptr), nullptr) << c.name;
  }
  // Only the loadable library of "NotProvided" ran its start-up.
  EXPECT_NE(IKorFactoryManager::GetFactory("TestWidget"), nullptr);
}
