// The vault interface set: every id against its written form, the records' fields and widths,
// and the slots of the interfaces the document-management layers call, found by calling a
// recording implementation through its table (a swapped method compiles, but lands in the
// wrong slot).

#include <cstddef>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "vault/interfaces/kordm.h"

namespace {

using namespace KORDM;

std::string Text(const GUID& id) {
  const std::u16string text = win::GuidToString(id);
  return std::string(text.begin(), text.end());
}

struct IdRow {
  const char* name;
  GUID id;
  const char* text;
};

TEST(KordmIds, EveryInterfaceHasItsId) {
  const IdRow rows[] = {
    {"ITreeService", KOR_UUIDOF(ITreeService), "652A3128-E40A-11D5-B7F1-00105A72B525"},
    {"IDmGroupOperations", KOR_UUIDOF(IDmGroupOperations), "DF45D48E-179F-4E9A-BB73-D0D0E2EFABE7"},
    {"IDataBranches", KOR_UUIDOF(IDataBranches), "319C98CD-1557-49F9-AFA6-A85BC4F2F697"},
    {"_ITreeServiceEvents", KOR_UUIDOF(_ITreeServiceEvents), "0C91EBB4-EED4-11D5-B7F4-00105A72B525"},
    {"IDmDataSource", KOR_UUIDOF(IDmDataSource), "6D3794DB-BB13-41A7-8580-0CF4318F0C59"},
    {"IDataProvider", KOR_UUIDOF(IDataProvider), "6C350382-E41F-11D5-B7F1-00105A72B525"},
    {"IDataProvider2", KOR_UUIDOF(IDataProvider2), "5D1F32F1-33FD-11D6-B807-00105A72B525"},
    {"IDataEntryPoints", KOR_UUIDOF(IDataEntryPoints), "C6F61821-11AA-4B3E-B192-2FFCCB2351DB"},
    {"IChangeListener", KOR_UUIDOF(IChangeListener), "28F5D6B0-34E5-4975-BE4D-56FB68892126"},
    {"_IDataProviderEvents", KOR_UUIDOF(_IDataProviderEvents), "60C46101-F3B1-11D5-B7F4-00105A72B525"},
    {"IQueryWalker", KOR_UUIDOF(IQueryWalker), "A64F4851-EE61-11D5-B7F4-00105A72B525"},
    {"ISmartWalker", KOR_UUIDOF(ISmartWalker), "ECAB86D1-D2BE-42F6-8F42-119B686DED48"},
    {"IKorQuery", KOR_UUIDOF(IKorQuery), "6EDDB0E1-E32F-11D5-B7F1-00105A72B525"},
    {"IServerLocator", KOR_UUIDOF(IServerLocator), "27CBD73A-BE26-4F32-9875-7D1A0E442C48"},
    {"INotificationTarget", KOR_UUIDOF(INotificationTarget), "23AC9324-CBB6-469A-8077-1D0BA0FBB193"},
    {"IDmEventsCollector", KOR_UUIDOF(IDmEventsCollector), "DB90AF3D-EF86-4D76-A495-7B1EF344D674"},
    {"IDmService", KOR_UUIDOF(IDmService), "8733DEB1-2B7F-11D6-B807-00105A72B525"},
    {"IReceiveCallBack", KOR_UUIDOF(IReceiveCallBack), "7CD46F00-8E61-11D6-A0D8-00105A5B9F8A"},
    {"IAddInTool", KOR_UUIDOF(IAddInTool), "FE137220-6BC6-11D6-B80D-00105A72B525"},
    {"IAddInUI", KOR_UUIDOF(IAddInUI), "ED992701-A2F0-11D6-A0D8-00105A5B9F8A"},
    {"IObjectsCollection", KOR_UUIDOF(IObjectsCollection), "031B3572-D8FA-11D5-A5BF-006097970180"},
    {"IObjectsCollection2", KOR_UUIDOF(IObjectsCollection2), "422A0A9D-5B1B-4F0E-9C99-AD862A742333"},
    {"IAttributeCollection", KOR_UUIDOF(IAttributeCollection), "ECA137EE-D30B-4235-9D9C-4D803C736F56"},
    {"IAttributeCollectionEx", KOR_UUIDOF(IAttributeCollectionEx), "FB116D51-400E-11D6-B808-00105A72B525"},
    {"IServers", KOR_UUIDOF(IServers), "69758FA0-366C-11D6-B8FC-005004D77D9D"},
    {"IObjectID", KOR_UUIDOF(IObjectID), "2D801640-D8F2-11D5-A5BF-006097970180"},
    {"IComparable", KOR_UUIDOF(IComparable), "EA1E2F95-4104-42C9-9FD4-C8B81B8910FC"},
    {"IObjIcon", KOR_UUIDOF(IObjIcon), "CCB4FEF4-7C93-4B99-A206-2FC45A6FEA14"},
    {"IDisplayName", KOR_UUIDOF(IDisplayName), "B2EC1A71-7F74-4A6C-892B-10D8D7FA3DA6"},
    {"ILegalOperations", KOR_UUIDOF(ILegalOperations), "FDB204B0-FB63-421E-AA67-4075663FD755"},
    {"IShortcut", KOR_UUIDOF(IShortcut), "81FB5A4D-5A0E-43AA-BB02-464DA9475CA6"},
    {"IPropertyOwner", KOR_UUIDOF(IPropertyOwner), "6584CAAA-572F-49E9-AB8A-969DAF4E208B"},
    {"IObjectsFilter", KOR_UUIDOF(IObjectsFilter), "56749F0C-7030-45CE-AE3F-6E9400368215"},
    {"IExtendedContent", KOR_UUIDOF(IExtendedContent), "FAC661A9-7510-4105-8ED3-B59ECFA6E3AF"},
    {"IDataReference", KOR_UUIDOF(IDataReference), "07D113DC-2B72-4EF9-8B4A-BBF7F3263CCE"},
    {"IDataRefSection", KOR_UUIDOF(IDataRefSection), "22EB3843-A271-4192-B5A4-25070CC37B1D"},
    {"IDataRefSectionProvider", KOR_UUIDOF(IDataRefSectionProvider), "F3CAF5FC-1885-4884-A46E-40A1936A8591"},
    {"IAttrSectionProvider", KOR_UUIDOF(IAttrSectionProvider), "65623960-D87C-44AB-AC0D-321BA5425E58"},
    {"IAttributeSection", KOR_UUIDOF(IAttributeSection), "491244E1-066A-11D5-986A-005004EE0E6B"},
    {"IAttributeSection1", KOR_UUIDOF(IAttributeSection1), "4D4B1607-E4A3-44E9-9227-1E3A07D554A2"},
    {"IAttributeObj", KOR_UUIDOF(IAttributeObj), "491244EB-066A-11D5-986A-005004EE0E6B"},
    {"IKorProject", KOR_UUIDOF(IKorProject), "DF6143B7-E61D-4DCD-9293-698A44B5524A"},
    {"IDtfDoc", KOR_UUIDOF(IDtfDoc), "E7AC0C51-95CF-48FD-B0DE-B7120A328B0F"},
    {"IExpressionAttribute", KOR_UUIDOF(IExpressionAttribute), "23D24C40-9B1E-4A4A-86B7-0A2D64F78864"},
    {"IAttrAdaptor", KOR_UUIDOF(IAttrAdaptor), "7EB33F0D-ED72-11D5-A5C4-006097970180"},
    {"IKorDdl", KOR_UUIDOF(IKorDdl), "491244DF-066A-11D5-986A-005004EE0E6B"},
    {"IKorDdl1", KOR_UUIDOF(IKorDdl1), "1D5238F1-E242-11D5-A5C1-006097970180"},
    {"IKorDdl2", KOR_UUIDOF(IKorDdl2), "4D9BA8AD-95B1-45C5-A472-428A84AD3398"},
    {"IKorDdlCatExt", KOR_UUIDOF(IKorDdlCatExt), "3C06CED2-1CF5-4492-8A79-847B47CFD08B"},
    {"IKorDdlVariant", KOR_UUIDOF(IKorDdlVariant), "F8693E5F-A378-4EF1-868F-3D3272EB5D6F"},
    {"IDataBlockSection", KOR_UUIDOF(IDataBlockSection), "491244E9-066A-11D5-986A-005004EE0E6B"},
    {"IDataBlock", KOR_UUIDOF(IDataBlock), "491244ED-066A-11D5-986A-005004EE0E6B"},
    {"IDataBlockEx", KOR_UUIDOF(IDataBlockEx), "1101BBD6-D1AD-4F96-B207-F15936D4A003"},
    {"IServerSection", KOR_UUIDOF(IServerSection), "491244E5-066A-11D5-986A-005004EE0E6B"},
    {"IServer", KOR_UUIDOF(IServer), "491244F3-066A-11D5-986A-005004EE0E6B"},
    {"ISubDocSection", KOR_UUIDOF(ISubDocSection), "491244E3-066A-11D5-986A-005004EE0E6B"},
    {"ISubDoc", KOR_UUIDOF(ISubDoc), "491244F1-066A-11D5-986A-005004EE0E6B"},
    {"ITrnTableSection", KOR_UUIDOF(ITrnTableSection), "491244E7-066A-11D5-986A-005004EE0E6B"},
    {"ITrnTable", KOR_UUIDOF(ITrnTable), "491244EF-066A-11D5-986A-005004EE0E6B"},
    {"ITrnTable1", KOR_UUIDOF(ITrnTable1), "537DCFB4-CCF0-4BCC-8426-7A1DE7B8AA87"},
    {"ICatalogTemplate", KOR_UUIDOF(ICatalogTemplate), "734AB433-D8E9-11D5-A5BF-006097970180"},
    {"ICatalogTemplateExt", KOR_UUIDOF(ICatalogTemplateExt), "83524A1B-C004-4B3D-A50E-B3268F7D457A"},
    {"ITableHeader", KOR_UUIDOF(ITableHeader), "EEA257A1-D908-11D5-A5BF-006097970180"},
    {"ITableHeader1", KOR_UUIDOF(ITableHeader1), "4C0747B5-4D4D-4DD3-8E7B-FD6D4D657F00"},
    {"ICatalogTemplateKey", KOR_UUIDOF(ICatalogTemplateKey), "031B3571-D8FA-11D5-A5BF-006097970180"},
    {"ICatalogTemplateKeyConstrained", KOR_UUIDOF(ICatalogTemplateKeyConstrained), "5864813A-CC99-4889-B932-A9E417DF2220"},
    {"ICatalogItem", KOR_UUIDOF(ICatalogItem), "AA252AFC-CCB8-44CD-AEC9-0BAD4DCA8F4D"},
    {"ICatalogItem1", KOR_UUIDOF(ICatalogItem1), "41737F7D-E015-4E5F-8C49-76023C10CE3D"},
    {"ICatalogItem2", KOR_UUIDOF(ICatalogItem2), "E60C0286-669D-4FD9-80C7-45CA545841EB"},
    {"IColumnHeader", KOR_UUIDOF(IColumnHeader), "7D4A87E3-E420-11D5-A5C1-006097970180"},
    {"IColumnHeaderForUpdate", KOR_UUIDOF(IColumnHeaderForUpdate), "4EEBAE27-7D4D-4F0B-A005-7169AFBB0FD8"},
    {"ICatTmplBuilder", KOR_UUIDOF(ICatTmplBuilder), "89DA950B-A66B-4DC5-ABCF-34E35EC69709"},
    {"ICoNcDdlSavable", KOR_UUIDOF(ICoNcDdlSavable), "61F3FAB0-FBC7-4572-A030-7C7768D96789"},
    {"INcCutterAssembly", KOR_UUIDOF(INcCutterAssembly), "5F81F0FA-23AF-4B96-B9A9-12197E3B67D2"},
    {"INcHolder", KOR_UUIDOF(INcHolder), "FDB810E5-FA93-4A65-AC18-99FB6F10D5E8"},
    {"INcHolderLevel", KOR_UUIDOF(INcHolderLevel), "1A125800-CD33-468C-917E-42060ED3444B"},
    {"INcCutter", KOR_UUIDOF(INcCutter), "0BBFADD3-A778-45D5-8749-CDA20FCB2F40"},
    {"INcProcDdl", KOR_UUIDOF(INcProcDdl), "6D7B294D-073E-4162-9FC7-2ACA0D9A7FE4"},
    {"IKorNcProcess", KOR_UUIDOF(IKorNcProcess), "4B4C9678-B7F6-4183-B80C-5402E1F82F57"},
    {"INcProcedureSection", KOR_UUIDOF(INcProcedureSection), "97617BE2-3E46-41D9-BA30-1AFB19EB20B4"},
    {"IKorNcProcedure", KOR_UUIDOF(IKorNcProcedure), "2A86D6B1-CF2F-4A68-A7E6-67B8DD5B6CBE"},
    {"INcProcCutterSection", KOR_UUIDOF(INcProcCutterSection), "4FE707D1-802E-4825-B36C-53C1A95FD100"},
    {"INcProcCutter", KOR_UUIDOF(INcProcCutter), "2E648334-6AE8-4674-81A9-63F27FA2322D"},
    {"INcHandle", KOR_UUIDOF(INcHandle), "772ADDB6-05B0-4CC5-B422-23127B0C80E3"},
    {"INcGeometrySection", KOR_UUIDOF(INcGeometrySection), "E62FC6CD-E878-435B-AB8D-794E9C234E46"},
    {"INcGeomAssoc", KOR_UUIDOF(INcGeomAssoc), "89FD7CB5-063D-428F-8206-E446F0E3E210"},
    {"INcGeomKey", KOR_UUIDOF(INcGeomKey), "BF66C460-0947-4113-9D1F-72BEC43DCA3E"},
    {"INcHandleSection", KOR_UUIDOF(INcHandleSection), "A41CE8D5-EE38-4263-9C4B-D319FD4103E7"},
    {"INcDdl", KOR_UUIDOF(INcDdl), "A61217D2-E2BB-46E1-93CE-6C4531C8B418"},
    {"INcProcedureDdl", KOR_UUIDOF(INcProcedureDdl), "064616C0-F8A1-4E90-91AF-4F17FD186B80"},
    {"IKorNcMainProcedure", KOR_UUIDOF(IKorNcMainProcedure), "70BC62AA-1C93-4B04-B5C3-1C8BCC500B66"},
    {"INcSubProcedureSection", KOR_UUIDOF(INcSubProcedureSection), "1ECCC8C8-F63B-4616-BEAF-93ABDAACA448"},
    {"IKorNcSubProcedure", KOR_UUIDOF(IKorNcSubProcedure), "90CA2295-1CBD-4A05-9818-A2431B0A3734"},
  };
  EXPECT_EQ(std::size(rows), 93u);
  for (const IdRow& row : rows) EXPECT_EQ(Text(row.id), std::string("{") + row.text + "}") << row.name;
}

struct ClassRow {
  const char* name;
  GUID id;
  CLSID clsid;
  const char* text;
};

TEST(KordmIds, EveryCoclassHasItsClassId) {
  const ClassRow rows[] = {
    {"ObjectsCollection", KOR_UUIDOF(ObjectsCollection), CLSID_ObjectsCollection, "652A3121-E40A-11D5-B7F1-00105A72B525"},
    {"KorQuery", KOR_UUIDOF(KorQuery), CLSID_KorQuery, "598EEA91-EED3-11D5-B7F4-00105A72B525"},
    {"TreeWalker", KOR_UUIDOF(TreeWalker), CLSID_TreeWalker, "598EEA93-EED3-11D5-B7F4-00105A72B525"},
    {"TreeService", KOR_UUIDOF(TreeService), CLSID_TreeService, "652A3129-E40A-11D5-B7F1-00105A72B525"},
    {"CatalogDataProvider", KOR_UUIDOF(CatalogDataProvider), CLSID_CatalogDataProvider, "B2355E31-E89D-11D5-B7F3-00105A72B525"},
    {"FSDataProvider", KOR_UUIDOF(FSDataProvider), CLSID_FSDataProvider, "1C0A8D64-A007-407E-BAE9-035E7CBF12EB"},
    {"KorDdl", KOR_UUIDOF(KorDdl), CLSID_KorDdl, "491244E0-066A-11D5-986A-005004EE0E6B"},
    {"AttributeSection", KOR_UUIDOF(AttributeSection), CLSID_AttributeSection, "491244E2-066A-11D5-986A-005004EE0E6B"},
    {"SubDocSection", KOR_UUIDOF(SubDocSection), CLSID_SubDocSection, "491244E4-066A-11D5-986A-005004EE0E6B"},
    {"ServerSection", KOR_UUIDOF(ServerSection), CLSID_ServerSection, "491244E6-066A-11D5-986A-005004EE0E6B"},
    {"TrnTableSection", KOR_UUIDOF(TrnTableSection), CLSID_TrnTableSection, "491244E8-066A-11D5-986A-005004EE0E6B"},
    {"DataBlockSection", KOR_UUIDOF(DataBlockSection), CLSID_DataBlockSection, "491244EA-066A-11D5-986A-005004EE0E6B"},
    {"AttributeObj", KOR_UUIDOF(AttributeObj), CLSID_AttributeObj, "491244EC-066A-11D5-986A-005004EE0E6B"},
    {"DataBlock", KOR_UUIDOF(DataBlock), CLSID_DataBlock, "491244EE-066A-11D5-986A-005004EE0E6B"},
    {"TrnTable", KOR_UUIDOF(TrnTable), CLSID_TrnTable, "491244F0-066A-11D5-986A-005004EE0E6B"},
    {"SubDoc", KOR_UUIDOF(SubDoc), CLSID_SubDoc, "491244F2-066A-11D5-986A-005004EE0E6B"},
    {"Server", KOR_UUIDOF(Server), CLSID_Server, "491244F4-066A-11D5-986A-005004EE0E6B"},
    {"CatalogItem", KOR_UUIDOF(CatalogItem), CLSID_CatalogItem, "20036242-2044-45F4-9903-EC25EFAEADAC"},
    {"CatalogTemplate", KOR_UUIDOF(CatalogTemplate), CLSID_CatalogTemplate, "734AB434-D8E9-11D5-A5BF-006097970180"},
    {"CatalogTemplateKey", KOR_UUIDOF(CatalogTemplateKey), CLSID_CatalogTemplateKey, "031B3570-D8FA-11D5-A5BF-006097970180"},
    {"TableHeader", KOR_UUIDOF(TableHeader), CLSID_TableHeader, "EEA257A2-D908-11D5-A5BF-006097970180"},
    {"ColumnHeader", KOR_UUIDOF(ColumnHeader), CLSID_ColumnHeader, "7D4A87E4-E420-11D5-A5C1-006097970180"},
    {"CatTmplBuilder", KOR_UUIDOF(CatTmplBuilder), CLSID_CatTmplBuilder, "7DD987D3-1D1B-45C3-9B36-3BB212E78831"},
    {"AttrAdaptor", KOR_UUIDOF(AttrAdaptor), CLSID_AttrAdaptor, "7EB33F0E-ED72-11D5-A5C4-006097970180"},
    {"DmDataSource", KOR_UUIDOF(DmDataSource), CLSID_DmDataSource, "0FD475A5-0A27-4CFB-AD19-C2CADFBD2AB2"},
    {"BrowserDmService", KOR_UUIDOF(BrowserDmService), CLSID_BrowserDmService, "8733DEB3-2B7F-11D6-B807-00105A72B525"},
    {"CCoNcProcRegistry", KOR_UUIDOF(CCoNcProcRegistry), CLSID_CCoNcProcRegistry, "414626B0-0C81-4003-96F1-B829FB6C7898"},
    {"NcProcDdl", KOR_UUIDOF(NcProcDdl), CLSID_NcProcDdl, "E63DDAC8-C782-4768-9EB9-4D4ED7163F0E"},
    {"NcProcedureDdl", KOR_UUIDOF(NcProcedureDdl), CLSID_NcProcedureDdl, "6DC1117B-14DC-4864-8BC3-ACE8D7211B08"},
  };
  EXPECT_EQ(std::size(rows), 29u);
  for (const ClassRow& row : rows) {
    EXPECT_EQ(Text(row.id), std::string("{") + row.text + "}") << row.name;
    EXPECT_EQ(row.clsid, row.id) << row.name;
  }
  EXPECT_EQ(Text(LIBID_KORDM), "{D75054B1-090D-11D6-B7FB-00105A72B525}");
}

// Fields in declaration order with the library's widths.
#define KOR_FIELD(R, F, T) static_assert(std::is_same_v<decltype(R::F), T>, #R "::" #F)
KOR_FIELD(tagCAttr, mId, BSTR);
KOR_FIELD(tagCAttr, mVal, VARIANT);
KOR_FIELD(_CAttrEx, Attr, tagCAttr);
KOR_FIELD(_CAttrEx, Owner, BSTR);
KOR_FIELD(_CAttrEx, Access, _DM_ACCESS_MODE);
KOR_FIELD(_CAttrEx, bInternal, char);
KOR_FIELD(_PDMID, ClassID, int16_t);
KOR_FIELD(_PDMID, ObjectID, int32_t);
KOR_FIELD(_IDVARIANT, IdType, _IDTYPE);
KOR_FIELD(_IDVARIANT, Id, _ID);
KOR_FIELD(_ID, PdmID, _PDMID);
KOR_FIELD(_ID, PhysicalID, BSTR);
KOR_FIELD(_ADDIN_COMMAND, nFlags, uint32_t);
KOR_FIELD(_DTF_LINK_DATA, Initiator, char);
KOR_FIELD(_CONDITION, OperandType, _OPERANDTYPE);
KOR_FIELD(_CONDITION, Relation, _RELATION);
KOR_FIELD(_CONDITION, Val, _OPERAND);
KOR_FIELD(_OPERAND, Attr, tagCAttr);
KOR_FIELD(_OPERAND, ObjName, BSTR);
KOR_FIELD(_OPERAND, ObjType, _OBJECTTYPE);
KOR_FIELD(_OBJINFO, Type, _OBJECTTYPE);
#undef KOR_FIELD
static_assert(sizeof(_RESULT) == 4 && sizeof(_OBJECTTYPE) == 4 && sizeof(_DMOP) == 4);
static_assert(offsetof(_CAttrEx, Attr) < offsetof(_CAttrEx, Owner) && offsetof(_CAttrEx, Owner) < offsetof(_CAttrEx, Access) &&
              offsetof(_CAttrEx, Access) < offsetof(_CAttrEx, bInternal));
static_assert(offsetof(_OBJINFO, Id) < offsetof(_OBJINFO, Name) && offsetof(_OBJINFO, Name) < offsetof(_OBJINFO, Type) &&
              offsetof(_OBJINFO, Type) < offsetof(_OBJINFO, DescriptiveFile));
static_assert(offsetof(_DTF_LINK_DATA, ClntUuid) < offsetof(_DTF_LINK_DATA, ServUuid) &&
              offsetof(_DTF_LINK_DATA, LinkAttrs) < offsetof(_DTF_LINK_DATA, Initiator));

TEST(KordmTypes, ValuesThatLookIrregularAreAsDeclared) {
  EXPECT_EQ(DMOP_MOVE, DMOP_CUT);
  EXPECT_EQ(OBJTYP_PROJECT, -7);
  EXPECT_EQ(OBJTYP_FOLDER, -1);
  EXPECT_EQ(OBJTYP_NC_PROC_INSTANCE, 16);
  EXPECT_EQ(RESULT_FAILED, 0);
  EXPECT_EQ(RESULT_OLD_VERSION, 11);
  EXPECT_EQ(ENumberOfTipTypes, 16);
  EXPECT_EQ(REL_NEAREST_GE, 9);
  EXPECT_EQ(DMOP_ADD_FILE << 16, 0x80000);
  // A vault id carries a signed 16-bit class and a signed 32-bit object, negative values included.
  _IDVARIANT id{};
  id.IdType = IDTYPE_PDM;
  id.Id.PdmID = {-32768, -2147483647 - 1};
  const _IDVARIANT copy = id;
  EXPECT_EQ(copy.Id.PdmID.ClassID, -32768);
  EXPECT_EQ(copy.Id.PdmID.ObjectID, INT32_MIN);
}

template <class I>
struct Recorder : I {
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  HRESULT Note(const char* method) {
    called = method;
    return S_OK;
  }
  std::string called;
};

// Calls the function in slot of the object's table as the method M is declared, with empty
// arguments: the recorder it reaches ignores them.
template <class I, class... A>
void CallSlot(I* object, size_t slot, HRESULT (STDMETHODCALLTYPE I::*)(A...)) {
  using Fn = HRESULT (*)(I*, A...);
  void** table = *reinterpret_cast<void***>(object);
  reinterpret_cast<Fn>(table[slot])(object, A{}...);
}

struct SlotRow {
  const char* interfaceName;
  size_t slot;
  const char* method;
  std::string (*reached)();
};

#define KOR_SLOT(I, S, M)                                \
  {#I, S, #M, []() {                                     \
     Rec##I recorder;                                    \
     CallSlot(static_cast<I*>(&recorder), S, &I::M);     \
     return recorder.called;                             \
   }}

// Recording implementations: every method notes its own name and nothing else.
struct RecITreeService : Recorder<ITreeService> {
  STDMETHODIMP GetRoot(IObjectsCollection**) override { return Note("GetRoot"); }
  STDMETHODIMP SetScope(_IDVARIANT, _RESULT*) override { return Note("SetScope"); }
  STDMETHODIMP AddObject(_IDVARIANT, _OBJECTTYPE, BSTR, _IDVARIANT*, _RESULT*) override { return Note("AddObject"); }
  STDMETHODIMP DeleteObject(_IDVARIANT, int, _RESULT*) override { return Note("DeleteObject"); }
  STDMETHODIMP CreateObjectLink(_IDVARIANT, _IDVARIANT, BSTR, _IDVARIANT*, _RESULT*) override { return Note("CreateObjectLink"); }
  STDMETHODIMP MoveObject(_IDVARIANT, _IDVARIANT, _RESULT*) override { return Note("MoveObject"); }
  STDMETHODIMP RenameObject(_IDVARIANT, BSTR, _RESULT*) override { return Note("RenameObject"); }
  STDMETHODIMP CopyObject(_IDVARIANT, _IDVARIANT, _COPYTYPE, _IDVARIANT*, _RESULT*) override { return Note("CopyObject"); }
  STDMETHODIMP FindInTree(_IDVARIANT, IObjectID**) override { return Note("FindInTree"); }
  STDMETHODIMP IsPasteAllowed(_IDVARIANT, _OBJECTTYPE, _IDVARIANT, char, char*) override { return Note("IsPasteAllowed"); }
  STDMETHODIMP RefreshObject(_IDVARIANT) override { return Note("RefreshObject"); }
  STDMETHODIMP GetParent(IObjectID*, IObjectID**) override { return Note("GetParent"); }
  STDMETHODIMP OnSendOperation(IObjectID*, IUnknown*) override { return Note("OnSendOperation"); }
  STDMETHODIMP OnReceiveOperation(IObjectID*, IUnknown*, IReceiveCallBack*) override { return Note("OnReceiveOperation"); }
  STDMETHODIMP WhereUsed(_IDVARIANT, _IDVARIANT, int, IObjectsCollection**, _RESULT*) override { return Note("WhereUsed"); }
  STDMETHODIMP GetFilePath(_IDVARIANT, BSTR*, _RESULT*) override { return Note("GetFilePath"); }
  STDMETHODIMP LegalOperations(_IDVARIANT, ULONG*, _RESULT*) override { return Note("LegalOperations"); }
  STDMETHODIMP GetHierarchyChain(_IDVARIANT, int*, _IDVARIANT**) override { return Note("GetHierarchyChain"); }
  STDMETHODIMP MakeIndexFile(_IDVARIANT, _RESULT*) override { return Note("MakeIndexFile"); }
  STDMETHODIMP FreeRemovableNodes() override { return Note("FreeRemovableNodes"); }
};
struct Rec_ITreeServiceEvents : Recorder<_ITreeServiceEvents> {
  STDMETHODIMP ObjectChanged(IObjectID*, int) override { return Note("ObjectChanged"); }
  STDMETHODIMP ObjectDeleted(IObjectID*) override { return Note("ObjectDeleted"); }
  STDMETHODIMP ObjectAdded(IObjectID*) override { return Note("ObjectAdded"); }
  STDMETHODIMP ObjectMoved(IObjectID*) override { return Note("ObjectMoved"); }
};
struct RecIObjectID : Recorder<IObjectID> {
  STDMETHODIMP GetId(_IDVARIANT*) override { return Note("GetId"); }
  STDMETHODIMP GetRealId(_IDVARIANT*) override { return Note("GetRealId"); }
  STDMETHODIMP GetName(BSTR*) override { return Note("GetName"); }
  STDMETHODIMP GetType(_OBJECTTYPE*) override { return Note("GetType"); }
  STDMETHODIMP GetShallowType(_OBJECTTYPE*) override { return Note("GetShallowType"); }
  STDMETHODIMP GetDescriptiveFile(BSTR*, _RESULT*) override { return Note("GetDescriptiveFile"); }
};
struct RecIDisplayName : Recorder<IDisplayName> {
  STDMETHODIMP GetDisplayName(BSTR*) override { return Note("GetDisplayName"); }
};
struct RecIObjectsCollection : Recorder<IObjectsCollection> {
  STDMETHODIMP Reset() override { return Note("Reset"); }
  STDMETHODIMP CountItems(LONG*) override { return Note("CountItems"); }
  STDMETHODIMP GetNext(IAttributeCollection**) override { return Note("GetNext"); }
  STDMETHODIMP GetItem(LONG, IAttributeCollection**, _RESULT*) override { return Note("GetItem"); }
  STDMETHODIMP AddItem(IAttributeCollection*) override { return Note("AddItem"); }
  STDMETHODIMP Refresh() override { return Note("Refresh"); }
  STDMETHODIMP GetItemsAttributes(int*, tagCAttr**) override { return Note("GetItemsAttributes"); }
};
struct RecIAttributeCollection : Recorder<IAttributeCollection> {
  STDMETHODIMP GetAttributes(int, int*, tagCAttr*, _RESULT*) override { return Note("GetAttributes"); }
  STDMETHODIMP UpdateAttributes(int, tagCAttr*, _RESULT*) override { return Note("UpdateAttributes"); }
  STDMETHODIMP Refresh() override { return Note("Refresh"); }
};
struct RecIAttributeCollectionEx : Recorder<IAttributeCollectionEx> {
  STDMETHODIMP GetAttributes(int, int*, _CAttrEx*, _RESULT*) override { return Note("GetAttributes"); }
  STDMETHODIMP UpdateAttributes(int, _CAttrEx*, _RESULT*) override { return Note("UpdateAttributes"); }
  STDMETHODIMP GetExternalAttributes(int, int*, tagCAttr**) override { return Note("GetExternalAttributes"); }
  STDMETHODIMP AreAttributesValid(int*) override { return Note("AreAttributesValid"); }
};
struct RecIKorDdl : Recorder<IKorDdl> {
  STDMETHODIMP Create(BSTR, _RESULT*) override { return Note("Create"); }
  STDMETHODIMP Load(BSTR, _RESULT*) override { return Note("Load"); }
  STDMETHODIMP Save(_RESULT*) override { return Note("Save"); }
  STDMETHODIMP Close(_RESULT*) override { return Note("Close"); }
  STDMETHODIMP EnumFiles(int*, BSTR**) override { return Note("EnumFiles"); }
  STDMETHODIMP ObtainAttributeSection(IAttributeSection**) override { return Note("ObtainAttributeSection"); }
  STDMETHODIMP ObtainDataBlockSection(IDataBlockSection**) override { return Note("ObtainDataBlockSection"); }
  STDMETHODIMP ObtainServerSection(IServerSection**) override { return Note("ObtainServerSection"); }
  STDMETHODIMP ObtainSubDocSection(ISubDocSection**) override { return Note("ObtainSubDocSection"); }
  STDMETHODIMP ObtainTrnTableSection(ITrnTableSection**) override { return Note("ObtainTrnTableSection"); }
};
struct RecIKorDdl1 : Recorder<IKorDdl1> {
  STDMETHODIMP ObtainCatalogTemplate(ICatalogTemplate**) override { return Note("ObtainCatalogTemplate"); }
  STDMETHODIMP CreateCatalogTemplate(ICatalogTemplate**) override { return Note("CreateCatalogTemplate"); }
  STDMETHODIMP GetFullPath(BSTR*) override { return Note("GetFullPath"); }
  STDMETHODIMP SaveAs(BSTR, _RESULT*) override { return Note("SaveAs"); }
};
struct RecIKorDdl2 : Recorder<IKorDdl2> {
  STDMETHODIMP CreateFromTemplate(BSTR, BSTR, _RESULT*) override { return Note("CreateFromTemplate"); }
  STDMETHODIMP Save(int, _RESULT*) override { return Note("Save"); }
};
struct RecIKorDdlCatExt : Recorder<IKorDdlCatExt> {
  STDMETHODIMP CreateCatalogTemplate(ICatalogTemplate*, ICatalogTemplate**) override { return Note("CreateCatalogTemplate"); }
  STDMETHODIMP DeleteCatalogTemplate() override { return Note("DeleteCatalogTemplate"); }
};
struct RecIKorDdlVariant : Recorder<IKorDdlVariant> {
  STDMETHODIMP Load(VARIANT, _RESULT*) override { return Note("Load"); }
  STDMETHODIMP Save(int, VARIANT, BSTR, _RESULT*) override { return Note("Save"); }
};
struct RecIAttributeSection : Recorder<IAttributeSection> {
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, IAttributeObj**) override { return Note("GetElemByIndx"); }
  STDMETHODIMP GetElemById(BSTR, IAttributeObj**) override { return Note("GetElemById"); }
  STDMETHODIMP RemoveElemById(BSTR) override { return Note("RemoveElemById"); }
  STDMETHODIMP AddElem(BSTR, BSTR, _ATTR_TYPES, BSTR, _DM_ACCESS_MODE, IAttributeObj**) override { return Note("AddElem"); }
};
struct RecIAttributeObj : Recorder<IAttributeObj> {
  STDMETHODIMP GetData(BSTR, BSTR*, _ATTR_TYPES*, BSTR*, _DM_ACCESS_MODE*, _RESULT*) override { return Note("GetData"); }
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
};
struct RecIServerSection : Recorder<IServerSection> {
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, IServer**) override { return Note("GetElemByIndx"); }
  STDMETHODIMP GetElemById(BSTR, IServer**) override { return Note("GetElemById"); }
  STDMETHODIMP RemoveElemById(BSTR) override { return Note("RemoveElemById"); }
  STDMETHODIMP AddElem(BSTR, IServer**) override { return Note("AddElem"); }
};
struct RecIServer : Recorder<IServer> {
  STDMETHODIMP ObtainAttributeSection(IAttributeSection**) override { return Note("ObtainAttributeSection"); }
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
};
struct RecISubDocSection : Recorder<ISubDocSection> {
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, ISubDoc**) override { return Note("GetElemByIndx"); }
  STDMETHODIMP GetElemById(BSTR, ISubDoc**) override { return Note("GetElemById"); }
  STDMETHODIMP RemoveElemById(BSTR) override { return Note("RemoveElemById"); }
  STDMETHODIMP AddElem(BSTR, ISubDoc**) override { return Note("AddElem"); }
};
struct RecISubDoc : Recorder<ISubDoc> {
  STDMETHODIMP ObtainAttributeSection(IAttributeSection**) override { return Note("ObtainAttributeSection"); }
  STDMETHODIMP ObtainDataBlockSection(IDataBlockSection**) override { return Note("ObtainDataBlockSection"); }
  STDMETHODIMP ObtainServerSection(IServerSection**) override { return Note("ObtainServerSection"); }
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
};
struct RecITrnTableSection : Recorder<ITrnTableSection> {
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, ITrnTable**) override { return Note("GetElemByIndx"); }
  STDMETHODIMP GetElemById(BSTR, ITrnTable**) override { return Note("GetElemById"); }
  STDMETHODIMP RemoveElemById(BSTR) override { return Note("RemoveElemById"); }
  STDMETHODIMP AddElem(BSTR, ITrnTable**) override { return Note("AddElem"); }
};
struct RecITrnTable : Recorder<ITrnTable> {
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
  STDMETHODIMP AddElem(BSTR, BSTR) override { return Note("AddElem"); }
  STDMETHODIMP RemoveElem(BSTR) override { return Note("RemoveElem"); }
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, BSTR*, BSTR*) override { return Note("GetElemByIndx"); }
};
struct RecITrnTable1 : Recorder<ITrnTable1> {
  STDMETHODIMP AddElemWithType(BSTR, BSTR, char) override { return Note("AddElemWithType"); }
  STDMETHODIMP GetElemByIndxWithType(LONG, BSTR*, BSTR*, char*) override { return Note("GetElemByIndxWithType"); }
};
struct RecIDataBlockSection : Recorder<IDataBlockSection> {
  STDMETHODIMP GetNumber(LONG*) override { return Note("GetNumber"); }
  STDMETHODIMP GetElemByIndx(LONG, IDataBlock**) override { return Note("GetElemByIndx"); }
  STDMETHODIMP GetElemById(BSTR, IDataBlock**) override { return Note("GetElemById"); }
  STDMETHODIMP RemoveElemById(BSTR) override { return Note("RemoveElemById"); }
  STDMETHODIMP AddElem4BackwardCompatibility(BSTR, _DATA_BLOCK_TYPE, BSTR, IDataBlock**) override { return Note("AddElem4BackwardCompatibility"); }
  STDMETHODIMP AddElem(BSTR, _DATA_BLOCK_TYPE, BSTR, BSTR, IDataBlock**) override { return Note("AddElem"); }
};
struct RecIDataBlock : Recorder<IDataBlock> {
  STDMETHODIMP GetData(BSTR*, _RESULT*) override { return Note("GetData"); }
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
};
struct RecIDataBlockEx : Recorder<IDataBlockEx> {
  STDMETHODIMP GetData(BSTR*) override { return Note("GetData"); }
  STDMETHODIMP GetType(_DATA_BLOCK_TYPE*) override { return Note("GetType"); }
  STDMETHODIMP GetSubType(BSTR*) override { return Note("GetSubType"); }
  STDMETHODIMP ReplaceData(BSTR) override { return Note("ReplaceData"); }
};
struct RecICatalogTemplate : Recorder<ICatalogTemplate> {
  STDMETHODIMP GetAccess() override { return Note("GetAccess"); }
  STDMETHODIMP GetRows(IObjectsCollection**) override { return Note("GetRows"); }
  STDMETHODIMP GetHeader(ITableHeader**) override { return Note("GetHeader"); }
  STDMETHODIMP GetKey(ICatalogTemplateKey**) override { return Note("GetKey"); }
  STDMETHODIMP GetNumOfColumns(int*) override { return Note("GetNumOfColumns"); }
  STDMETHODIMP AddItem(int, tagCAttr*, IAttributeCollection**, _RESULT*) override { return Note("AddItem"); }
  STDMETHODIMP RemoveItem(int, _RESULT*) override { return Note("RemoveItem"); }
  STDMETHODIMP Save(_RESULT*) override { return Note("Save"); }
  STDMETHODIMP GetItemByIndex(int, ICatalogItem**) override { return Note("GetItemByIndex"); }
  STDMETHODIMP GetDdl(IKorDdl**) override { return Note("GetDdl"); }
};
struct RecICatalogTemplateExt : Recorder<ICatalogTemplateExt> {
  STDMETHODIMP GetAsString(BSTR*) override { return Note("GetAsString"); }
  STDMETHODIMP EvaluateCollection(int, tagCAttr*, _RESULT*) override { return Note("EvaluateCollection"); }
};
struct RecICatalogItem : Recorder<ICatalogItem> {
  STDMETHODIMP GetAdditionalAttributes(IAttributeSection**) override { return Note("GetAdditionalAttributes"); }
  STDMETHODIMP GetIndex(int*) override { return Note("GetIndex"); }
};
struct RecICatalogItem1 : Recorder<ICatalogItem1> {
  STDMETHODIMP GetAttributeValues(BSTR, int, tagCAttr*, int*, VARIANT**) override { return Note("GetAttributeValues"); }
  STDMETHODIMP GetTemplate(ICatalogTemplate**) override { return Note("GetTemplate"); }
};
struct RecITableHeader : Recorder<ITableHeader> {
  STDMETHODIMP AddColumn(BSTR, _ROUNDING_TYPES, _ATTR_TYPES, _FORMULA_INPUT_TYPES, tagCAttr, _RESULT*) override { return Note("AddColumn"); }
  STDMETHODIMP RemoveColumn(BSTR, _RESULT*) override { return Note("RemoveColumn"); }
  STDMETHODIMP AddKey(int, BSTR*, _RESULT*) override { return Note("AddKey"); }
};
struct RecIColumnHeader : Recorder<IColumnHeader> {
  STDMETHODIMP GetId(BSTR*) override { return Note("GetId"); }
  STDMETHODIMP GetDefaultVal(tagCAttr*) override { return Note("GetDefaultVal"); }
  STDMETHODIMP GetInputType(_FORMULA_INPUT_TYPES*) override { return Note("GetInputType"); }
  STDMETHODIMP GetValueType(_ATTR_TYPES*) override { return Note("GetValueType"); }
  STDMETHODIMP GetRounding(_ROUNDING_TYPES*) override { return Note("GetRounding"); }
};
struct RecICatTmplBuilder : Recorder<ICatTmplBuilder> {
  STDMETHODIMP BuildCatTmpl(BSTR, IServerLocator*, ICatalogTemplate**) override { return Note("BuildCatTmpl"); }
  STDMETHODIMP CreateNewTmpl(IServerLocator*, ICatalogTemplate**) override { return Note("CreateNewTmpl"); }
};
struct RecIServerLocator : Recorder<IServerLocator> {
  STDMETHODIMP LocateServer(BSTR, BSTR*) override { return Note("LocateServer"); }
  STDMETHODIMP GetClientPath(BSTR*) override { return Note("GetClientPath"); }
  STDMETHODIMP GetClientUnits(BSTR*) override { return Note("GetClientUnits"); }
};
struct RecIKorQuery : Recorder<IKorQuery> {
  STDMETHODIMP AddCondition(_CONDITION, char) override { return Note("AddCondition"); }
  STDMETHODIMP AddWalker(IQueryWalker*) override { return Note("AddWalker"); }
  STDMETHODIMP Reset(IObjectsCollection*, int, int) override { return Note("Reset"); }
  STDMETHODIMP Run(IObjectsCollection*, char*) override { return Note("Run"); }
  STDMETHODIMP GetCriteriaCounter(int*) override { return Note("GetCriteriaCounter"); }
  STDMETHODIMP GetCriterion(int, int*, _CONDITION**) override { return Note("GetCriterion"); }
  STDMETHODIMP AddCriterion(int, _CONDITION*) override { return Note("AddCriterion"); }
  STDMETHODIMP CopyCriteria(IKorQuery*) override { return Note("CopyCriteria"); }
  STDMETHODIMP Store(int*, char**) override { return Note("Store"); }
  STDMETHODIMP Restore(int, char*) override { return Note("Restore"); }
};
struct RecIKorProject : Recorder<IKorProject> {
  STDMETHODIMP GetObjOwner(IObjectID*, BSTR*) override { return Note("GetObjOwner"); }
  STDMETHODIMP EnumJobItems(int*, _JOB_ITEM_INFO**) override { return Note("EnumJobItems"); }
  STDMETHODIMP AddToJob(IObjectID*, BSTR, char) override { return Note("AddToJob"); }
  STDMETHODIMP RemoveFromJob(IObjectID*, BSTR, char) override { return Note("RemoveFromJob"); }
  STDMETHODIMP SincVersions(IObjectID*, BSTR, char, char) override { return Note("SincVersions"); }
  STDMETHODIMP RemoveAll(BSTR) override { return Note("RemoveAll"); }
  STDMETHODIMP SincAll(BSTR, char) override { return Note("SincAll"); }
  STDMETHODIMP RefreshStatus() override { return Note("RefreshStatus"); }
  STDMETHODIMP GetOperations(BSTR, ULONG*) override { return Note("GetOperations"); }
};
struct RecIAddInTool : Recorder<IAddInTool> {
  STDMETHODIMP GetCommands(int, IObjectID**, int*, _ADDIN_COMMAND**) override { return Note("GetCommands"); }
  STDMETHODIMP OnCommand(BSTR, int, IObjectID**) override { return Note("OnCommand"); }
};
struct RecIAddInUI : Recorder<IAddInUI> {
  STDMETHODIMP SetParentWnd(ULONG) override { return Note("SetParentWnd"); }
};

const SlotRow kSlots[] = {
    KOR_SLOT(ITreeService, 3, GetRoot),
    KOR_SLOT(ITreeService, 4, SetScope),
    KOR_SLOT(ITreeService, 5, AddObject),
    KOR_SLOT(ITreeService, 6, DeleteObject),
    KOR_SLOT(ITreeService, 7, CreateObjectLink),
    KOR_SLOT(ITreeService, 8, MoveObject),
    KOR_SLOT(ITreeService, 9, RenameObject),
    KOR_SLOT(ITreeService, 10, CopyObject),
    KOR_SLOT(ITreeService, 11, FindInTree),
    KOR_SLOT(ITreeService, 12, IsPasteAllowed),
    KOR_SLOT(ITreeService, 13, RefreshObject),
    KOR_SLOT(ITreeService, 14, GetParent),
    KOR_SLOT(ITreeService, 15, OnSendOperation),
    KOR_SLOT(ITreeService, 16, OnReceiveOperation),
    KOR_SLOT(ITreeService, 17, WhereUsed),
    KOR_SLOT(ITreeService, 18, GetFilePath),
    KOR_SLOT(ITreeService, 19, LegalOperations),
    KOR_SLOT(ITreeService, 20, GetHierarchyChain),
    KOR_SLOT(ITreeService, 21, MakeIndexFile),
    KOR_SLOT(ITreeService, 22, FreeRemovableNodes),
    KOR_SLOT(_ITreeServiceEvents, 3, ObjectChanged),
    KOR_SLOT(_ITreeServiceEvents, 4, ObjectDeleted),
    KOR_SLOT(_ITreeServiceEvents, 5, ObjectAdded),
    KOR_SLOT(_ITreeServiceEvents, 6, ObjectMoved),
    KOR_SLOT(IObjectID, 3, GetId),
    KOR_SLOT(IObjectID, 4, GetRealId),
    KOR_SLOT(IObjectID, 5, GetName),
    KOR_SLOT(IObjectID, 6, GetType),
    KOR_SLOT(IObjectID, 7, GetShallowType),
    KOR_SLOT(IObjectID, 8, GetDescriptiveFile),
    KOR_SLOT(IDisplayName, 3, GetDisplayName),
    KOR_SLOT(IObjectsCollection, 3, Reset),
    KOR_SLOT(IObjectsCollection, 4, CountItems),
    KOR_SLOT(IObjectsCollection, 5, GetNext),
    KOR_SLOT(IObjectsCollection, 6, GetItem),
    KOR_SLOT(IObjectsCollection, 7, AddItem),
    KOR_SLOT(IObjectsCollection, 8, Refresh),
    KOR_SLOT(IObjectsCollection, 9, GetItemsAttributes),
    KOR_SLOT(IAttributeCollection, 3, GetAttributes),
    KOR_SLOT(IAttributeCollection, 4, UpdateAttributes),
    KOR_SLOT(IAttributeCollection, 5, Refresh),
    KOR_SLOT(IAttributeCollectionEx, 3, GetAttributes),
    KOR_SLOT(IAttributeCollectionEx, 4, UpdateAttributes),
    KOR_SLOT(IAttributeCollectionEx, 5, GetExternalAttributes),
    KOR_SLOT(IAttributeCollectionEx, 6, AreAttributesValid),
    KOR_SLOT(IKorDdl, 3, Create),
    KOR_SLOT(IKorDdl, 4, Load),
    KOR_SLOT(IKorDdl, 5, Save),
    KOR_SLOT(IKorDdl, 6, Close),
    KOR_SLOT(IKorDdl, 7, EnumFiles),
    KOR_SLOT(IKorDdl, 8, ObtainAttributeSection),
    KOR_SLOT(IKorDdl, 9, ObtainDataBlockSection),
    KOR_SLOT(IKorDdl, 10, ObtainServerSection),
    KOR_SLOT(IKorDdl, 11, ObtainSubDocSection),
    KOR_SLOT(IKorDdl, 12, ObtainTrnTableSection),
    KOR_SLOT(IKorDdl1, 3, ObtainCatalogTemplate),
    KOR_SLOT(IKorDdl1, 4, CreateCatalogTemplate),
    KOR_SLOT(IKorDdl1, 5, GetFullPath),
    KOR_SLOT(IKorDdl1, 6, SaveAs),
    KOR_SLOT(IKorDdl2, 3, CreateFromTemplate),
    KOR_SLOT(IKorDdl2, 4, Save),
    KOR_SLOT(IKorDdlCatExt, 3, CreateCatalogTemplate),
    KOR_SLOT(IKorDdlCatExt, 4, DeleteCatalogTemplate),
    KOR_SLOT(IKorDdlVariant, 3, Load),
    KOR_SLOT(IKorDdlVariant, 4, Save),
    KOR_SLOT(IAttributeSection, 3, GetNumber),
    KOR_SLOT(IAttributeSection, 4, GetElemByIndx),
    KOR_SLOT(IAttributeSection, 5, GetElemById),
    KOR_SLOT(IAttributeSection, 6, RemoveElemById),
    KOR_SLOT(IAttributeSection, 7, AddElem),
    KOR_SLOT(IAttributeObj, 3, GetData),
    KOR_SLOT(IAttributeObj, 4, GetId),
    KOR_SLOT(IServerSection, 3, GetNumber),
    KOR_SLOT(IServerSection, 4, GetElemByIndx),
    KOR_SLOT(IServerSection, 5, GetElemById),
    KOR_SLOT(IServerSection, 6, RemoveElemById),
    KOR_SLOT(IServerSection, 7, AddElem),
    KOR_SLOT(IServer, 3, ObtainAttributeSection),
    KOR_SLOT(IServer, 4, GetId),
    KOR_SLOT(ISubDocSection, 3, GetNumber),
    KOR_SLOT(ISubDocSection, 4, GetElemByIndx),
    KOR_SLOT(ISubDocSection, 5, GetElemById),
    KOR_SLOT(ISubDocSection, 6, RemoveElemById),
    KOR_SLOT(ISubDocSection, 7, AddElem),
    KOR_SLOT(ISubDoc, 3, ObtainAttributeSection),
    KOR_SLOT(ISubDoc, 4, ObtainDataBlockSection),
    KOR_SLOT(ISubDoc, 5, ObtainServerSection),
    KOR_SLOT(ISubDoc, 6, GetId),
    KOR_SLOT(ITrnTableSection, 3, GetNumber),
    KOR_SLOT(ITrnTableSection, 4, GetElemByIndx),
    KOR_SLOT(ITrnTableSection, 5, GetElemById),
    KOR_SLOT(ITrnTableSection, 6, RemoveElemById),
    KOR_SLOT(ITrnTableSection, 7, AddElem),
    KOR_SLOT(ITrnTable, 3, GetId),
    KOR_SLOT(ITrnTable, 4, AddElem),
    KOR_SLOT(ITrnTable, 5, RemoveElem),
    KOR_SLOT(ITrnTable, 6, GetNumber),
    KOR_SLOT(ITrnTable, 7, GetElemByIndx),
    KOR_SLOT(ITrnTable1, 3, AddElemWithType),
    KOR_SLOT(ITrnTable1, 4, GetElemByIndxWithType),
    KOR_SLOT(IDataBlockSection, 3, GetNumber),
    KOR_SLOT(IDataBlockSection, 4, GetElemByIndx),
    KOR_SLOT(IDataBlockSection, 5, GetElemById),
    KOR_SLOT(IDataBlockSection, 6, RemoveElemById),
    KOR_SLOT(IDataBlockSection, 7, AddElem4BackwardCompatibility),
    KOR_SLOT(IDataBlockSection, 8, AddElem),
    KOR_SLOT(IDataBlock, 3, GetData),
    KOR_SLOT(IDataBlock, 4, GetId),
    KOR_SLOT(IDataBlockEx, 3, GetData),
    KOR_SLOT(IDataBlockEx, 4, GetType),
    KOR_SLOT(IDataBlockEx, 5, GetSubType),
    KOR_SLOT(IDataBlockEx, 6, ReplaceData),
    KOR_SLOT(ICatalogTemplate, 3, GetAccess),
    KOR_SLOT(ICatalogTemplate, 4, GetRows),
    KOR_SLOT(ICatalogTemplate, 5, GetHeader),
    KOR_SLOT(ICatalogTemplate, 6, GetKey),
    KOR_SLOT(ICatalogTemplate, 7, GetNumOfColumns),
    KOR_SLOT(ICatalogTemplate, 8, AddItem),
    KOR_SLOT(ICatalogTemplate, 9, RemoveItem),
    KOR_SLOT(ICatalogTemplate, 10, Save),
    KOR_SLOT(ICatalogTemplate, 11, GetItemByIndex),
    KOR_SLOT(ICatalogTemplate, 12, GetDdl),
    KOR_SLOT(ICatalogTemplateExt, 3, GetAsString),
    KOR_SLOT(ICatalogTemplateExt, 4, EvaluateCollection),
    KOR_SLOT(ICatalogItem, 3, GetAdditionalAttributes),
    KOR_SLOT(ICatalogItem, 4, GetIndex),
    KOR_SLOT(ICatalogItem1, 3, GetAttributeValues),
    KOR_SLOT(ICatalogItem1, 4, GetTemplate),
    KOR_SLOT(ITableHeader, 3, AddColumn),
    KOR_SLOT(ITableHeader, 4, RemoveColumn),
    KOR_SLOT(ITableHeader, 5, AddKey),
    KOR_SLOT(IColumnHeader, 3, GetId),
    KOR_SLOT(IColumnHeader, 4, GetDefaultVal),
    KOR_SLOT(IColumnHeader, 5, GetInputType),
    KOR_SLOT(IColumnHeader, 6, GetValueType),
    KOR_SLOT(IColumnHeader, 7, GetRounding),
    KOR_SLOT(ICatTmplBuilder, 3, BuildCatTmpl),
    KOR_SLOT(ICatTmplBuilder, 4, CreateNewTmpl),
    KOR_SLOT(IServerLocator, 3, LocateServer),
    KOR_SLOT(IServerLocator, 4, GetClientPath),
    KOR_SLOT(IServerLocator, 5, GetClientUnits),
    KOR_SLOT(IKorQuery, 3, AddCondition),
    KOR_SLOT(IKorQuery, 4, AddWalker),
    KOR_SLOT(IKorQuery, 5, Reset),
    KOR_SLOT(IKorQuery, 6, Run),
    KOR_SLOT(IKorQuery, 7, GetCriteriaCounter),
    KOR_SLOT(IKorQuery, 8, GetCriterion),
    KOR_SLOT(IKorQuery, 9, AddCriterion),
    KOR_SLOT(IKorQuery, 10, CopyCriteria),
    KOR_SLOT(IKorQuery, 11, Store),
    KOR_SLOT(IKorQuery, 12, Restore),
    KOR_SLOT(IKorProject, 3, GetObjOwner),
    KOR_SLOT(IKorProject, 4, EnumJobItems),
    KOR_SLOT(IKorProject, 5, AddToJob),
    KOR_SLOT(IKorProject, 6, RemoveFromJob),
    KOR_SLOT(IKorProject, 7, SincVersions),
    KOR_SLOT(IKorProject, 8, RemoveAll),
    KOR_SLOT(IKorProject, 9, SincAll),
    KOR_SLOT(IKorProject, 10, RefreshStatus),
    KOR_SLOT(IKorProject, 11, GetOperations),
    KOR_SLOT(IAddInTool, 3, GetCommands),
    KOR_SLOT(IAddInTool, 4, OnCommand),
    KOR_SLOT(IAddInUI, 3, SetParentWnd),
};

#undef KOR_SLOT

TEST(KordmSlots, EachMethodSitsInItsSlot) {
  for (const SlotRow& row : kSlots)
    EXPECT_EQ(row.reached(), row.method) << row.interfaceName << " slot " << row.slot;
}

}  // namespace
