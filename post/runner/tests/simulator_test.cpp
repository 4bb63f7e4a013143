// The machine simulator's start: product folder and version, registry values, copied toolpaths
// and the argument vector a fake simulator receives.

#include "post/runner/simulator.h"

#include "platform/win/registry.h"
#include "post/runner/tests/runner_test_env.h"

namespace kvo2test {
namespace {

class SimulatorTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    product = root / "Program Files" / "Vorlanex V";
    std::filesystem::create_directories(product);
    set_reg(HKEY_CLASSES_ROOT, kProductOpenCommandKey, u"", u"\"" + path16(product) + u"/VorlanexV.exe\" \"%1\"");
    write(product / "VorlanexV.exe",
          "VORLANEX-RESOURCES 1\n[resource VERSION 1]\ndata " + base64("\\StringFileInfo\\040904B0\\FileVersion=9,0,2,17\n") +
              "\n");
    set_reg(HKEY_LOCAL_MACHINE, kProductKey, u"LocalDataDir", path16(root / "local data"));
    fake_program(product / "simrunner.exe", root / "simulator.txt");
    machine = product / "NC" / "ModuleWorks" / "xml" / "MILL 5X";
    std::filesystem::create_directories(machine);
    write(root / "output" / "DEMO.nc.asc", "first");
    request.simulationFile = path16(root / "output" / "DEMO.nc.sim");
    request.asciiFile = path16(root / "output" / "DEMO.nc.asc");
    request.machineName = u"MILL 5X";
    request.origin[0] = 1.5;
    request.origin[2] = -20;
  }
  static std::string base64(const std::string& text) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
      uint32_t n = static_cast<unsigned char>(text[i]) << 16;
      if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
      if (i + 2 < text.size()) n |= static_cast<unsigned char>(text[i + 2]);
      out += alphabet[(n >> 18) & 63];
      out += alphabet[(n >> 12) & 63];
      out += i + 1 < text.size() ? alphabet[(n >> 6) & 63] : '=';
      out += i + 2 < text.size() ? alphabet[n & 63] : '=';
    }
    return out;
  }

  std::filesystem::path product, machine;
  SimulatorRequest request;
};

TEST_F(SimulatorTest, ProductFolderAndVersion) {
  EXPECT_EQ(GetProductFolder(), path16(product));
  EXPECT_EQ(GetProductVersion(), u"9.0");
  EXPECT_EQ(SimulatorRegistryKey(u"9.0"), u"Software\\Vorlanex\\Vorlanex V\\9.0\\Layout\\ThirdParty\\MachineSim");
  set_reg(HKEY_CLASSES_ROOT, kProductOpenCommandKey, u"", u"/opt/other/program \"%1\"");
  EXPECT_EQ(GetProductFolder(), u"");
  EXPECT_EQ(GetProductVersion(), u"");
}

TEST_F(SimulatorTest, SimulatorGetsItsArgumentsWithBlanksKept) {
  std::u16string key = SimulatorRegistryKey(u"9.0");
  set_reg(HKEY_CURRENT_USER, key, u"MachineDef", u"old");
  SimulatorStart start = PrepareSimulator(info(), request);
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, key, u"MachineDef"), u"MILL 5X");
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, key, u"X"), u"1.500000");
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, key, u"Z"), u"-20.000000");
  EXPECT_EQ(read(machine / "kortoolpath.asc"), "first");
  EXPECT_EQ(read(machine / "toolpath.asc"), "first");

  ASSERT_EQ(LaunchSimulator(start).status, win::LaunchStatus::Started);
  ASSERT_TRUE(wait_for(root / "simulator.txt"));
  std::string folder = product.string() + "/";
  std::string verify = (root / "local data").string() + "/VERIFY_DIR/";
  EXPECT_EQ(lines(read(root / "simulator.txt")),
            (std::vector<std::string>{"-mwsimwrkdir", folder, "-stl", verify + "korpart.stl", "-mwsim",
                                      (root / "output" / "DEMO.nc.sim").string(), "-regpath", win::ToUtf8(key),
                                      "-part_tol", "0.05", "-part_offset", "0.", "-stock", verify + "korstock.stl",
                                      "-between_moves_coll_check", "1", "-between_moves_coll_check_for_rapid_moves",
                                      "always", "-resource_path", win::ToUtf8(start.argv[20]), "-asc"}));
}

TEST_F(SimulatorTest, NoMachineNameLeavesTheRegistryAloneAndASecondStartOverwritesTheCopies) {
  std::u16string key = SimulatorRegistryKey(u"9.0");
  set_reg(HKEY_CURRENT_USER, key, u"MachineDef", u"kept");
  request.machineName.clear();
  machine = product / "NC" / "ModuleWorks" / "xml";
  PrepareSimulator(info(), request);
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, key, u"MachineDef"), u"kept");
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, key, u"X"), u"<missing>");
  write(root / "output" / "DEMO.nc.asc", "second");
  PrepareSimulator(info(), request);
  EXPECT_EQ(read(machine / "kortoolpath.asc"), "second");
  EXPECT_EQ(read(machine / "toolpath.asc"), "second");
}

TEST_F(SimulatorTest, UnopenableSimulatorKeyIsNotCreated) {
  PrepareSimulator(info(), request);
  EXPECT_EQ(get_reg(HKEY_CURRENT_USER, SimulatorRegistryKey(u"9.0"), u"MachineDef"), u"<no key>");
}

}  // namespace
}  // namespace kvo2test
