// Last-used parameters: keys and lists, the switch "-NO_LP", element names, the XML form against
// a golden file and xmllint, files merged and damaged, streams, and the document's block.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/streams/data_istream.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/dialogs.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "vault/client/blocks/last_params.h"
#include "vault/client/tests/doc_test_env.h"

class CKorLastParamTestAccess {
 public:
  static void RemoveGarbage(CKorLastParam& params) { params.RemoveGarbage(); }
};

namespace {

using dltest::DlModel;

TLastParamList List(std::initializer_list<TLastParamPair> pairs) { return TLastParamList(pairs); }

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class LastParams : public dltest::DocEnv {
 protected:
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "data"))
      if (entry.path().extension() == ".Log") text += ReadBytes(entry.path());
    return text;
  }
  std::u16string File(const char* name) const { return (root / name).u16string(); }

  // Every kind of value, names that are no XML names, several applications and groups.
  static CKorLastParam Fixture() {
    CKorLastParam params;
    params.ParametersUpdate(u"Milling", u"Pocket",
                            List({{u"Depth", CAnyAttribute(2.5)},
                                  {u"Passes", CAnyAttribute(int32_t{3})},
                                  {u"Tool Name", CAnyAttribute(u"End mill <6> & \"flat\"")},
                                  {u"Stock", CAnyAttribute(0.25f)},
                                  {u"1st", CAnyAttribute(int32_t{-1})}}));
    params.ParametersUpdate(u"Milling", u"Drill", List({{u"Peck", CAnyAttribute(0.1)}}));
    params.ParametersUpdate(u"", u"x y", List({{u"a:b", CAnyAttribute(u"")}, {u"", CAnyAttribute(u"nameless")}}));
    params.ParametersUpdate(u"3D", u"Mesh", List({{u"_x0041_", CAnyAttribute(u"literal")}}));
    return params;
  }
};

TEST_F(LastParams, KeysUpdatesRetrievesAndCleans) {
  EXPECT_EQ(CKorLastParam::MakeKey(u"", u"my group"), u"NoName::my_group");
  EXPECT_EQ(CKorLastParam::MakeKey(u"App-1", u""), u"App_1::NoName");
  EXPECT_EQ(CKorLastParam::MakeKey(u"Größe", u"a::b"), u"Größe::a::b");

  CKorLastParam params;
  const CAnyAttribute one(int32_t{1}), two(int32_t{2}), three(int32_t{3}), four(int32_t{4}), five(int32_t{5});
  EXPECT_TRUE(params.ParametersUpdate(u"App", u"Tool", List({{u"a", one}, {u"b", two}})));
  params.ParametersUpdate(u"App", u"Tool", List({{u"b", three}, {u"c", four}}));
  EXPECT_EQ(params.mParams.at(u"App::Tool"), List({{u"a", one}, {u"b", three}, {u"c", four}}));
  params.ParametersUpdate(u"App", u"Tool", List({{u"a", five}}));
  EXPECT_EQ(params.mParams.at(u"App::Tool"), List({{u"b", three}, {u"c", four}, {u"a", five}}));

  struct Case {
    const char* what;
    TLastParamList given;
    bool found;
    TLastParamList expected;
  } cases[] = {
      {"everything", {}, true, List({{u"b", three}, {u"c", four}, {u"a", five}})},
      {"some by name", List({{u"c", CAnyAttribute()}, {u"x", CAnyAttribute()}}), true, List({{u"c", four}})},
      {"none stored", List({{u"x", one}}), true, List({{u"x", one}})},
  };
  for (const Case& c : cases) {
    TLastParamList values = c.given;
    EXPECT_EQ(params.ParametersRetrieve(u"App", u"Tool", values), c.found) << c.what;
    EXPECT_EQ(values, c.expected) << c.what;
  }
  TLastParamList values;
  EXPECT_FALSE(params.ParametersRetrieve(u"App", u"Other", values));

  params.ParametersUpdate(u"", u"g", List({{u"v", one}}));
  EXPECT_TRUE(params.ParametersClean(u"", u"g"));
  EXPECT_EQ(params.mParams.count(u"NoName::g"), 0u);
  EXPECT_TRUE(params.ParametersClean(u"App", u"missing"));
  EXPECT_EQ(params.mParams.size(), 1u);
  EXPECT_TRUE(params.ParametersClean(u"", u""));
  EXPECT_TRUE(params.mParams.empty());
}

TEST_F(LastParams, TheSwitchNoLpStopsRetrievingOnly) {
  win::SetCommandLineForTest(u"VorlanexV -Lang english -no_Lp");
  CKorLastParam params;
  EXPECT_TRUE(params.ParametersUpdate(u"App", u"Tool", List({{u"a", CAnyAttribute(int32_t{1})}})));
  TLastParamList values;
  EXPECT_FALSE(params.ParametersRetrieve(u"App", u"Tool", values));
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(params.mParams.size(), 1u);
  win::SetCommandLineForTest(u"VorlanexV");
  EXPECT_TRUE(params.ParametersRetrieve(u"App", u"Tool", values));
}

TEST_F(LastParams, RegisteredGroupsSurviveTheGarbageSweep) {
  static const CLastParamGroups_Register kept(u"App::Kept");
  CLastParamGroups_Register::Register(u"App::Kept");
  CKorLastParam params;
  params.ParametersUpdate(u"App", u"Kept", {});
  params.ParametersUpdate(u"App", u"Dropped", {});
  CKorLastParamTestAccess::RemoveGarbage(params);
  ASSERT_EQ(params.mParams.size(), 1u);
  EXPECT_EQ(params.mParams.begin()->first, u"App::Kept");
  EXPECT_EQ(CLastParamGroups_Register::GetRegMap().count(u"App::Kept"), 1u);
}

TEST_F(LastParams, ElementNamesEscapeWhatIsNoXmlNameAndComeBack) {
  struct Case {
    std::u16string name;
    std::u16string element;
  } cases[] = {
      {u"Depth", u"Depth"},
      {u"offset_x", u"offset_x"},
      {u"tool_x12", u"tool_x12"},
      {u"a-b.c", u"a-b.c"},
      {u"Größe", u"Größe"},
      {u"\U0001F600x", u"\U0001F600x"},
      {u"\U000F0000x", u"_xDB80__xDC00_x"},  // beyond the name characters
      {u"x\U00010000", u"x\U00010000"},
      {u"1st", u"_x0031_st"},
      {u"-a", u"_x002D_a"},
      {u"Tool Name", u"Tool_x0020_Name"},
      {u"ns:x", u"ns_x003A_x"},
      {u"a<b>", u"a_x003C_b_x003E_"},
      {u"", u"_x_"},
      {u"_x_", u"_x005F_x_"},
      {u"_x0041_", u"_x005F_x0041_"},
      {u"_x0041", u"_x0041"},
      {u"_x004A!", u"_x005F_x004A_x0021_"},
      {u"__x0041_", u"__x005F_x0041_"},
      {std::u16string(u"a\xD800", 2), u"a_xD800_"},
      {std::u16string(u"\x01", 1), u"_x0001_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeLastParamName(c.name), c.element) << win::ToUtf8(c.element);
    EXPECT_EQ(DecodeLastParamName(c.element), c.name) << win::ToUtf8(c.element);
  }
}

TEST_F(LastParams, TheFileMatchesTheGoldenFormPassesXmllintAndReadsBack) {
  const CKorLastParam params = Fixture();
  const std::u16string path = File("params.dat");
  ASSERT_TRUE(params.Save2File(path, false));
  const std::string golden = ReadBytes(std::filesystem::path(KOR_TEST_SOURCE_DIR) / "data" / "last_params.xml");
  EXPECT_EQ(ReadBytes(root / "params.dat"), golden);
  EXPECT_EQ(blocktest::RunProgram({u"xmllint", u"--noout", path}), 0);

  CKorLastParam loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path, false));
  EXPECT_EQ(loaded.mParams, params.mParams);
  EXPECT_EQ(LogText().find("ERROR"), std::string::npos);
}

TEST_F(LastParams, ValuesOfEachKindAreWrittenAndReadBack) {
  struct Case {
    CAnyAttribute value;
    const char* xml;  // the element as written
    CAnyAttribute readBack;
  } cases[] = {
      {CAnyAttribute(u"a b"), R"(<v Type="string" Val="a b"/>)", CAnyAttribute(u"a b")},
      {CAnyAttribute(int32_t{-7}), R"(<v Type="int" Val="-7"/>)", CAnyAttribute(int32_t{-7})},
      {[] { CAnyAttribute a; a.SetData(int16_t{5}); return a; }(), R"(<v Type="int" Val="5"/>)",
       CAnyAttribute(int32_t{5})},
      {CAnyAttribute(1234.5678), R"(<v Type="float" Val="1234.5678"/>)", CAnyAttribute(1234.5678)},
      {CAnyAttribute(1e-7), R"(<v Type="float" Val="1e-07"/>)", CAnyAttribute(1e-7)},
      {CAnyAttribute(-0.75f), R"(<v Type="units_undep_float" Val="-0.75"/>)", CAnyAttribute(-0.75f)},
      {CAnyAttribute(std::vector<int32_t>{1, 2}), R"(<v Type="" Val="1,2"/>)", CAnyAttribute()},
  };
  for (const Case& c : cases) {
    CKorLastParam params;
    params.ParametersUpdate(u"A", u"G", List({{u"v", c.value}}));
    CDataIStream stream;
    ASSERT_TRUE(params.Serialize(&stream, false));
    std::string xml(stream.GetLength(), '\0');
    stream.Seek(0, eSeekBegin);
    stream.Read(xml.data(), static_cast<UINT>(xml.size()));
    EXPECT_NE(xml.find(c.xml), std::string::npos) << xml;

    stream.Seek(0, eSeekBegin);
    CKorLastParam loaded;
    ASSERT_TRUE(loaded.Serialize(&stream, true)) << c.xml;
    EXPECT_EQ(loaded.mParams.at(u"A::G"), List({{u"v", c.readBack}})) << c.xml;
  }
  // Only a COM stream carries the container.
  CDataMemStream memory;
  CKorLastParam params = Fixture();
  EXPECT_FALSE(params.Serialize(&memory, false));
  EXPECT_FALSE(params.Serialize(&memory, true));
  EXPECT_EQ(params.mParams, Fixture().mParams);
}

TEST_F(LastParams, FilesAreMergedWithTheContainer) {
  const std::u16string path = File("merge.dat");
  CKorLastParam file;
  file.ParametersUpdate(u"App", u"Both", List({{u"v", CAnyAttribute(u"file")}}));
  file.ParametersUpdate(u"App", u"FileOnly", List({{u"v", CAnyAttribute(u"file")}}));
  ASSERT_TRUE(file.Save2File(path, true));

  CKorLastParam mine;
  mine.ParametersUpdate(u"App", u"Both", List({{u"v", CAnyAttribute(u"mine")}}));
  mine.ParametersUpdate(u"Other", u"MineOnly", List({{u"v", CAnyAttribute(u"mine")}}));
  for (bool overwrite : {false, true}) {
    ASSERT_TRUE(file.Save2File(path, true));
    ASSERT_TRUE(mine.Save2File(path, overwrite));
    EXPECT_EQ(blocktest::RunProgram({u"xmllint", u"--noout", path}), 0) << "one declaration, one root";
    CKorLastParam merged;
    ASSERT_TRUE(merged.LoadFromFile(path, false));
    EXPECT_EQ(merged.mParams.size(), 3u);
    EXPECT_EQ(merged.mParams.at(u"App::Both"), List({{u"v", CAnyAttribute(overwrite ? u"mine" : u"file")}}));

    CKorLastParam target = mine;
    ASSERT_TRUE(target.LoadFromFile(path, overwrite));
    EXPECT_EQ(target.mParams.at(u"App::FileOnly"), List({{u"v", CAnyAttribute(u"file")}}));
  }
  CKorLastParam none;
  EXPECT_FALSE(none.LoadFromFile(File("missing.dat"), true));
  EXPECT_EQ(LogText().find("ERROR"), std::string::npos) << "a missing file is no damage";
}

TEST_F(LastParams, ADamagedFileIsReportedAndIgnored) {
  const struct {
    const char* bytes;
    bool xml;  // the file parses; its groups do not all read
  } damaged[] = {
      {"not xml at all", false},
      {"<LastParams><App><Group><v Type=\"int\" Val=\"1\"/>", false},
      {"<LastParams><App><Group><v Type=\"int\"/></Group></App></LastParams>", true},
      {"<LastParams><App><Group>text<v Type=\"int\" Val=\"1\"/></Group></App></LastParams>", true},
      {"<LastParams><App><Good><v Type=\"int\" Val=\"1\"/></Good><Bad><v Type=\"int\"/></Bad></App></LastParams>",
       true},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.bytes);
    const std::u16string path = File("damaged.dat");
    WriteBytes(root / "damaged.dat", c.bytes);
    CKorLastParam params = Fixture();
    const std::size_t logBefore = LogText().size();
    EXPECT_FALSE(params.LoadFromFile(path, true));
    EXPECT_EQ(params.mParams, Fixture().mParams);
    EXPECT_NE(LogText().find("ERROR: last-used parameter", logBefore), std::string::npos);

    if (c.xml) {
      // Saving over groups that do not read would lose the ones that do: the reader's COM error
      // reaches the caller and the file stays as it was.
      EXPECT_THROW(params.Save2File(path, false), _com_error);
      EXPECT_EQ(ReadBytes(root / "damaged.dat"), c.bytes);
      continue;
    }
    // A file that is no XML at all is replaced with the container.
    ASSERT_TRUE(params.Save2File(path, false));
    CKorLastParam loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path, false));
    EXPECT_EQ(loaded.mParams, params.mParams);
  }
  // A damaged stream leaves the container as it was.
  CDataIStream stream;
  stream.Write("<LastParams><A><G><v/></G></A></LastParams>", 44);
  stream.Seek(0, eSeekBegin);
  CKorLastParam params = Fixture();
  EXPECT_FALSE(params.Serialize(&stream, true));
  EXPECT_EQ(params.mParams, Fixture().mParams);
}

TEST_F(LastParams, ADocumentKeepsItsParametersInItsBlock) {
  CKorLoadLevelHandle handle;
  const CKorRunTimeDocId id = NewDocument(u"params", MakeTemplate("template.nbr"));
  auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
  ASSERT_NE(model, nullptr);
  TLastParamList values;
  EXPECT_FALSE(model->LastParamRetrieve(u"Milling", u"Pocket", values));
  EXPECT_TRUE(model->LastParamClean(u"Milling", u"Pocket"));
  const CKorLastParam fixture = Fixture();
  for (const auto& [key, list] : fixture.mParams) {
    const size_t split = key.find(u"::");
    ASSERT_TRUE(model->LastParamUpdate(key.substr(0, split), key.substr(split + 2), list));
  }
  ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);

  handle = CKorLoadLevelHandle();
  model = dynamic_cast<DlModel*>(RootDescription(id)->Load(id, 58, handle, nullptr, eDocOpCreate));
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->LastParamRetrieve(u"Milling", u"Pocket", values));
  EXPECT_EQ(values, fixture.mParams.at(u"Milling::Pocket"));
  values = List({{u"Peck", CAnyAttribute()}});
  ASSERT_TRUE(model->LastParamRetrieve(u"Milling", u"Drill", values));
  EXPECT_EQ(values, List({{u"Peck", CAnyAttribute(0.1)}}));
  EXPECT_TRUE(model->LastParamClean(u"", u""));
  EXPECT_FALSE(model->LastParamRetrieve(u"Milling", u"Drill", values));
}

}  // namespace
