#include "vault/client/blocks/data_block.h"

#include <algorithm>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/diag_time_report.h"
#include "foundation/config/global_flags.h"
#include "foundation/config/log_file.h"
#include "foundation/storage/doc_storage.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/text.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/ids/run_time_doc_id.h"

namespace {

const std::u16string kSystem = u"System";
const std::u16string kSchemaVersion = u"DATABLOCK_SCHEMA_VERSION";
const std::u16string kDataVersion = u"DATABLOCK_DATA_VERSION";
const std::u16string kNimboPass = u"CN_NIMBO_PASS";
const std::u16string kCreatedInPass = u"Kor_V_CREATED_IN_PASS";
const std::u16string k64Compat = u"x64Compat";
constexpr int32_t kHeaderAccess = 2;

void LogError(const std::u16string& text, const char* file, int line) {
  CKorLogFile log;
  log.Update(CKorLogFile::eError, text.c_str(), 3, file, line);
}

// A time report that ticks only while the time-report dialog is up.
class CBlockTimeReport {
 public:
  explicit CBlockTimeReport(const std::u16string& label) {
    if (CKorTimeReportDlgInt::StIsAlive()) m_report.StartTicking(CString(label));
  }

 private:
  CKorDiagTimeReport m_report;
};

std::u16string DocFileName(CKorStorageImpl* storage, CKorStorageContext* context) {
  std::u16string name;
  if (storage && context) storage->GetDocFileName(context, name);
  return name;
}

// The decimal number at the start of text; 0 when it does not start with a digit.
int LeadingNumber(std::u16string_view text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
  }
  return static_cast<int>(value);
}

int IntValue(const CAnyAttribute& value) {
  int32_t number = 0;
  value.Extract(number);
  return number;
}

std::u16string_view From(std::u16string_view text, size_t position) {
  return position < text.size() ? text.substr(position) : std::u16string_view();
}

}  // namespace

std::u16string MakeFileSafeName(std::u16string name) {
  for (char16_t& c : name) {
    switch (c) {
      case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        c = u'_';
        break;
      default:
        break;
    }
  }
  if (!name.empty() && name.find_first_not_of(u'.') == std::u16string::npos) name.assign(name.size(), u'_');
  return name;
}

int ParseNimboPass(const std::u16string& text) {
  std::u16string_view fields[4];
  std::u16string_view rest(text);
  for (int i = 0; i < 4; ++i) {
    const size_t comma = rest.find(u',');
    fields[i] = rest.substr(0, comma);
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  const int major = LeadingNumber(fields[0]);
  int pass = LeadingNumber(From(fields[1], 2));
  if (major > 5 || pass == 99) pass = LeadingNumber(From(fields[2], 1));
  return pass;
}

// --- CDataBlock_Register ---

CDataBlock_Register::CDataBlock_Register(const std::u16string& kind, TDataBlockBuilder builder) {
  RegisterDataBlock(kind, builder);
}

void CDataBlock_Register::RegisterDataBlock(const std::u16string& kind, TDataBlockBuilder builder) {
  GetRegMap().emplace(kind, builder);
}

void CDataBlock_Register::RegisterHandler(const std::u16string& name, IRTDataBlockHandler* handler) {
  GetIntMap().emplace(name, handler);
}

TDataBlockBuilder CDataBlock_Register::GetBuilder(const std::u16string& kind) {
  const TBuilderMap& map = GetRegMap();
  const auto it = map.find(kind);
  return it == map.end() ? nullptr : it->second;
}

IRTDataBlockHandler* CDataBlock_Register::GetInterface(const std::u16string& name) {
  const THandlerMap& map = GetIntMap();
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

CDataBlock_Register::TBuilderMap& CDataBlock_Register::GetRegMap() {
  // Made on first use so registrations from static initialisers of any order find it.
  static TBuilderMap* map = new TBuilderMap;
  return *map;
}

CDataBlock_Register::THandlerMap& CDataBlock_Register::GetIntMap() {
  static THandlerMap* map = new THandlerMap;
  return *map;
}

// --- CKorDocDataBlock ---

CKorDocDataBlock::CKorDocDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType)
    : m_subId(std::move(subId)), m_ownId(std::move(ownId)), m_blkType(std::move(blkType)) {}

CKorDocDataBlock::~CKorDocDataBlock() = default;

ULONG CKorDocDataBlock::GetDataSize() { return 0xFFFFFFFF; }

void CKorDocDataBlock::ValidateModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  MoveData2Model(document, accessor, operation == eDocOpNone ? eDocOpSwapIn : operation);
}

std::u16string CKorDocDataBlock::StreamName() { return m_ownId; }

void CKorDocDataBlock::CopyInternalState(CKorDocDataBlock* target) {
  target->ResetDataBlock();
  if (target != this) target->m_header = m_header;
  target->m_dbNumber = GetDbNumber();
  target->m_blockDataVersion = RealBlockDataVersion();
  target->m_64Compat = m_64Compat;
  if (m_dump.Storage() && !m_dump.GetDumpName().empty() && target->m_dump.Storage() &&
      !target->m_dump.GetDumpName().empty()) {
    if (CDataStream* stream = target->GetDumpStream(true)) {
      RestoreDataFromDump(stream, false);
      target->DumpDataBlock(true);
    }
  }
}

void CKorDocDataBlock::AdjustDbNumber() {
  m_dbNumber = CKorPdmClnt2ModelInt::Instance()->CalcDocDBVersion(CKorRunTimeDocId());
}

CDataStream* CKorDocDataBlock::GetDumpStream(bool /*create*/) { return nullptr; }

bool CKorDocDataBlock::IsDumpingEnabled() { return false; }

bool CKorDocDataBlock::SkipStreamLoad() { return false; }

int CKorDocDataBlock::GetDbNumber() const {
  const int dumped = m_dump.IsDataDumped() ? static_cast<int>(m_dump.GetSchemaVersion()) : 0;
  return std::max(m_dbNumber, dumped);
}

void CKorDocDataBlock::SetDbNumber(int number) {
  if (number > 0) m_dbNumber = number;
}

CKorStorageImpl* CKorDocDataBlock::Storage() { return CKorPdmClnt2ModelInt::Instance()->GetStorageImpl(); }

void CKorDocDataBlock::GetDocFilePath(CKorStorageContext* context, std::u16string& out) const {
  Storage()->GetDocFilePath(context, out);
}

void CKorDocDataBlock::GetDocFileName(CKorStorageContext* context, std::u16string& out) const {
  Storage()->GetDocFileName(context, out);
}

bool CKorDocDataBlock::IsDocFileExists(CKorStorageContext* context) const {
  return Storage()->IsDocFileExists(context);
}

bool CKorDocDataBlock::SetHeaderAttributes(const TAttributeList& attributes, const std::u16string& section,
                                           int32_t accessMode) {
  return VectorCacheAttrHelpers::SetAttributes(attributes, section, m_header,
                                               static_cast<KORDM::_DM_ACCESS_MODE>(accessMode), false);
}

bool CKorDocDataBlock::GetHeaderAttributes(TAttributeList& attributes, const std::u16string& section) const {
  return VectorCacheAttrHelpers::GetAttributes(attributes, section, m_header);
}

int CKorDocDataBlock::ReadIntPropFromHeader(const std::u16string& name) const {
  const auto it = m_header.find(name);
  return it == m_header.end() ? 0 : IntValue(it->second.mValue);
}

void CKorDocDataBlock::WriteIntPropToHeader(const std::u16string& name, int value) {
  m_header[name] = CKorCacheAttribute(CAnyAttribute(static_cast<int32_t>(value)), kSystem, kHeaderAccess,
                                      CKorCacheAttribute::eSet, true);
}

// --- Load and store ---

void CKorDocDataBlock::LoadData(CKorStorageContext* context) {
  if (!context || m_deleted) return;
  if (IsDumpingEnabled()) m_dump.ValidateStorage(context);
  if (RealBlockDataVersion() != 0) return;
  CBlockTimeReport report(win::Format(u"%s, %s, File: %s", m_ownId.c_str(), u"Load from file",
                                      DocFileName(Storage(), context).c_str()));
  int number = 0;
  ULONG version = 0;
  try {
    Load(context);
    LoadHeader(context);
    number = m_dbNumber;
    if (number == 0) number = ReadIntPropFromHeader(kSchemaVersion);
    if (number == 0) number = ReadIntPropFromHeader(kNimboPass);
    version = static_cast<ULONG>(ReadIntPropFromHeader(kDataVersion));
    if (version == 0) version = 1;
    m_storedDataVersion = version;
  } catch (...) {
    ClearDataBlock();
    prv_UpdateLog(u"### LOAD DATA --- ERROR: ", context);
    throw kBlockLoadFailure;
  }
  if (IsDumpingEnabled()) {
    // The body stays in the storage and is read through the dump on first use.
    m_dbNumber = 0;
    m_dump.SetSchemaVersion(static_cast<ULONG>(number));
    m_dump.SetDataVersion(version);
  } else {
    m_dbNumber = number;
    m_blockDataVersion = version;
  }
}

void CKorDocDataBlock::StoreData(CKorStorageContext* context) {
  if (!context || m_deleted) return;
  const ULONG version = RealBlockDataVersion();
  if (m_storedDataVersion < version || !IsDocFileExists(context)) {
    CBlockTimeReport report(win::Format(u"%s, %s, File: %s", m_ownId.c_str(), u"Store to file",
                                        DocFileName(Storage(), context).c_str()));
    try {
      DumpDataBlock(false);
      // Store writes no body that the dump holds; a dump that failed holds none.
      if (m_dump.IsValid() && GetDumpDataVersion() < m_blockDataVersion && GetDumpStream(false)) throw eSaveIOError;
      Store(context);
      WriteIntPropToHeader(kSchemaVersion, GetDbNumber());
      WriteIntPropToHeader(kDataVersion, static_cast<int>(version));
      StoreHeader(context);
    } catch (eSaveStatus_ status) {
      LogError(u"### SAVE DATA --- ERROR: " + m_ownId, __FILE__, __LINE__);
      throw;
    } catch (...) {
      LogError(u"### SAVE DATA --- ERROR: " + m_ownId, __FILE__, __LINE__);
      throw eSaveIOError;
    }
    m_storedDataVersion = version;
  }
  ReleaseBlockDataIfDumped();
}

void CKorDocDataBlock::LoadHeader(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  if (const auto section = storage->OpenHeaderSection(context, m_subId, m_ownId)) {
    m_header.clear();
    const int count = storage->CountAttrs(section);
    for (int i = 0; i < count; ++i) {
      std::u16string name, owner;
      CAnyAttribute value;
      int32_t access = 0;
      if (!storage->GetAttr(section, i, name, value, owner, access)) continue;
      m_header.emplace(name, CKorCacheAttribute(value, owner, access, CKorCacheAttribute::eLoaded, true));
    }
    storage->CloseSection(section);
  }
  std::u16string passText;
  if (const auto section = storage->OpenAttrSection(context, std::u16string())) {
    storage->ReadTextAttr(section, kNimboPass, passText);
    if (passText.empty()) storage->ReadTextAttr(section, kCreatedInPass, passText);
    storage->CloseSection(section);
  }
  m_header[kNimboPass] = CKorCacheAttribute(CAnyAttribute(static_cast<int32_t>(ParseNimboPass(passText))), kSystem,
                                            kHeaderAccess, CKorCacheAttribute::eLoaded, true);
}

void CKorDocDataBlock::StoreHeader(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  const auto section = storage->OpenHeaderSection(context, m_subId, m_ownId);
  if (!section) return;
  for (const auto& [name, attribute] : m_header) {
    switch (attribute.mState) {
      case CKorCacheAttribute::eRemoved:
        storage->RemoveAttr(section, name);
        break;
      case CKorCacheAttribute::eLoaded:
        if (name == kNimboPass) break;
        [[fallthrough]];
      default:
        storage->PutAttr(section, name, attribute.mValue, attribute.mOwner, attribute.mAccess);
        break;
    }
  }
  storage->CloseSection(section);
}

// --- Model side ---

ULONG CKorDocDataBlock::GetModelDataVersion(CDataBlkAccessor* accessor) const { return accessor->GetDataVersion(); }

void CKorDocDataBlock::SetModelDataVersion(CDataBlkAccessor* accessor, ULONG version) {
  accessor->SetDataVersion(version);
}

void CKorDocDataBlock::FillWithModelData(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  if (m_deleted) return;
  if (IsDumpingEnabled()) m_dump.ValidateStorage(accessor);
  const ULONG model = GetModelDataVersion(accessor);
  const ULONG block = RealBlockDataVersion();
  if (block < model || (model == block && IsModelModified(document, accessor))) {
    CBlockTimeReport report(win::Format(u"%s, %s", m_ownId.c_str(), u"FillWithModelData"));
    try {
      if (IsDumpingEnabled()) Remove64Compat();
      ClearDataBlock();
      Inflate(document, accessor, operation);
      AdjustDbNumber();
      // IsModelModified may have raised the model data version by one.
      m_blockDataVersion = GetModelDataVersion(accessor);
    } catch (...) {
      ClearDataBlock();
      LogError(win::Format(u"ERROR: FillWithModelData failed for DataBlock: %s, Document: %s", m_ownId.c_str(),
                           accessor->GetRuntimeID().GetTitle().c_str()),
               __FILE__, __LINE__);
      throw eSaveRefused;
    }
  }
  DumpDataBlock(false);
}

void CKorDocDataBlock::MoveData2Model(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) {
  if (m_deleted || GetModelDataVersion(accessor) >= RealBlockDataVersion()) return;
  int status = kBlockLoadFailure;
  {
    CBlockTimeReport report(win::Format(u"%s, %s", m_ownId.c_str(), u"MoveData2Model"));
    RestoreDataFromDump(nullptr, SkipStreamLoad());
    CDBLoadNumberKeeper keeper(m_dbNumber);
    try {
      if (Extract(document, accessor, operation)) status = 0;
    } catch (int error) {
      status = error;
    } catch (...) {
    }
  }
  // The same data is not extracted again, also after a failure.
  SetModelDataVersion(accessor, m_blockDataVersion);
  ReleaseBlockDataIfDumped();
  if (status != 0) {
    LogError(win::Format(u"ERROR: MoveData2Model failed for DataBlock: %s, Document: %s", m_ownId.c_str(),
                         accessor->GetRuntimeID().GetTitle().c_str()),
             __FILE__, __LINE__);
    throw status;
  }
}

void CKorDocDataBlock::SetModelDataChanged(CDataBlkAccessor* accessor) {
  if (m_deleted) return;
  const ULONG model = GetModelDataVersion(accessor);
  if (model >= RealBlockDataVersion()) SetModelDataVersion(accessor, model + 1);
}

bool CKorDocDataBlock::IsModelModified(CKorDocument* document, CDataBlkAccessor* accessor) {
  if (m_deleted || !IsDataChanged(document, accessor)) return false;
  SetModelDataChanged(accessor);
  return true;
}

bool CKorDocDataBlock::IsDataBlockUpdated(CDataBlkAccessor* accessor) {
  const ULONG real = RealBlockDataVersion();
  return real != 0 && real >= GetModelDataVersion(accessor);
}

void CKorDocDataBlock::ReleaseModelData(CKorDocument* document, CDataBlkAccessor* accessor) {
  if (GetModelDataVersion(accessor) != 0 && ReleaseData(document, accessor)) SetModelDataVersion(accessor, 0);
}

void CKorDocDataBlock::DeleteDataBlock(CKorDocument* document, CDataBlkAccessor* accessor) {
  if (m_deleted) return;
  ReleaseModelData(document, accessor);
  ResetDataBlock();
  m_deleted = true;
}

void CKorDocDataBlock::SwapData(CKorDocument* document, CDataBlkAccessor* accessor, bool out,
                                bool releaseDumpedData) {
  if (out) {
    FillWithModelData(document, accessor, eDocOpSwapOut);
    ReleaseModelData(document, accessor);
    if (releaseDumpedData) ReleaseBlockDataIfDumped();
  } else {
    MoveData2Model(document, accessor, eDocOpSwapIn);
  }
}

void CKorDocDataBlock::CopyData(CKorDocument* document, CDataBlkAccessor* accessor, CKorDocDataBlock* target) {
  if (target == this || m_deleted || target->m_deleted) return;
  FillWithModelData(document, accessor, eDocOpCopyBlock);
  CopyInternalState(target);
}

void CKorDocDataBlock::ImportData(CDataBlkAccessor* accessor, CKorStorageContext* context, bool dumpNow) {
  ResetDataBlock();
  m_dump.ResetStorage();
  LoadData(context);
  m_storedDataVersion = 0;
  if (IsDumpingEnabled()) {
    RestoreDataFromDump(nullptr, false);
    m_dump.ResetStorage();
    m_dump.DiscardVersions();
    m_dump.ValidateStorage(accessor);
    if (dumpNow) DumpDataBlock(true);
  }
}

void CKorDocDataBlock::GetData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor,
                               _DOCOPER operation) {
  prv_UpdateLog(u"DATA_BLOCK_LOAD --- START: ", context);
  LoadData(context);
  MoveData2Model(document, accessor, operation);
  prv_UpdateLog(u"DATA_BLOCK_LOAD --- END: ", context);
}

void CKorDocDataBlock::GetData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor,
                               _DOCOPER operation, const std::vector<std::u16string>& excluded) {
  prv_UpdateLog(u"DATA_BLOCK_LOAD --- START: ", context);
  if (context) LoadData(context);
  if (std::find(excluded.begin(), excluded.end(), m_blkType) == excluded.end())
    MoveData2Model(document, accessor, operation);
  prv_UpdateLog(u"DATA_BLOCK_LOAD --- END: ", context);
}

void CKorDocDataBlock::PutData(CKorStorageContext* context, CKorDocument* document, CDataBlkAccessor* accessor,
                               _DOCOPER operation) {
  prv_UpdateLog(u"DATA_BLOCK_SAVE --- START: ", context);
  FillWithModelData(document, accessor, operation);
  StoreData(context);
  prv_UpdateLog(u"DATA_BLOCK_SAVE --- END: ", context);
}

void CKorDocDataBlock::ClearDataBlock() {
  if (m_blockDataVersion == 0) return;
  CleanInternalData();
  m_blockDataVersion = 0;
  m_dbNumber = 0;
}

void CKorDocDataBlock::ResetDataBlock() {
  ClearDataBlock();
  m_storedDataVersion = 0;
  m_dump.DiscardVersions();
  m_64Compat = -1;
}

void CKorDocDataBlock::Bind2Storage(CDataBlkAccessor* accessor) {
  if (IsDumpingEnabled()) m_dump.ValidateStorage(accessor);
}

void CKorDocDataBlock::UnbindAccessor(CDataBlkAccessor* accessor) { accessor->m_block = nullptr; }

bool CKorDocDataBlock::Is64Compat() {
  if (m_64Compat == -1) {
    const auto it = m_header.find(k64Compat);
    m_64Compat = it == m_header.end() ? 0 : IntValue(it->second.mValue);
  }
  return m_64Compat == 1;
}

void CKorDocDataBlock::Remove64Compat() {
  if (m_64Compat == 0) return;
  SetHeaderAttributes({{k64Compat, CAnyAttribute()}}, kSystem, 1);
  m_64Compat = 0;
}

void CKorDocDataBlock::prv_UpdateLog(const char16_t* prefix, CKorStorageContext* context) {
  static const bool on = [] {
    int value = 0;
    return CKorCommandLineParser::GetInstance().GetParamValueAsInteger(u"Diagnostic", value) && value == 2;
  }();
  if (!on) return;
  const std::u16string file = context ? DocFileName(Storage(), context) : u"temp";
  CKorLogFile log;
  log.Update(CKorLogFile::eMessage, (prefix + file + u", " + m_ownId).c_str(), 3, __FILE__, __LINE__);
}

// --- Dump ---

void CKorDocDataBlock::InitDumpName() {
  if (!IsDumpingEnabled()) return;
  std::u16string name = StreamName();
  if (name.empty()) name = m_ownId;
  if (!m_subId.empty()) name += u"." + m_subId;
  SetDumpName(name);
}

void CKorDocDataBlock::SetDumpName(const std::u16string& name) {
  if (name.empty()) return;
  m_dump.SetDumpName(MakeFileSafeName(name));
}

bool CKorDocDataBlock::IsDataDumped() const {
  return m_dump.IsDataDumped() && m_dump.GetDataVersion() >= m_blockDataVersion;
}

ULONG CKorDocDataBlock::GetDumpDataVersion() const { return m_dump.IsDataDumped() ? m_dump.GetDataVersion() : 0; }

ULONG CKorDocDataBlock::RealBlockDataVersion() const { return std::max(m_blockDataVersion, GetDumpDataVersion()); }

void CKorDocDataBlock::DumpDataBlock(bool release) {
  if (!m_dump.IsValid() || GetDumpDataVersion() >= m_blockDataVersion) return;
  CDataStream* stream = GetDumpStream(false);
  if (!stream) return;
  bool written = false;
  {
    CBlockTimeReport report(win::Format(u"%s, %s", m_ownId.c_str(), u"Dump"));
    try {
      written = m_dump.Storage()->WriteStream(stream, m_dump.GetDumpName(), false, true, true);
    } catch (...) {
      written = false;
    }
  }
  if (!written) {
    LogError(u"ERROR: Dump failed", __FILE__, __LINE__);
    return;
  }
  m_dump.SetSchemaVersion(static_cast<ULONG>(m_dbNumber));
  m_dump.SetDataVersion(m_blockDataVersion);
  if (release) ClearDataBlock();
}

void CKorDocDataBlock::ReleaseBlockDataIfDumped() {
  if (m_dump.IsDataDumped() && m_dump.GetDataVersion() >= m_blockDataVersion) ClearDataBlock();
}

void CKorDocDataBlock::RestoreDataFromDump(CDataStream* stream, bool versionsOnly) {
  if (!m_dump.IsValid()) return;
  CDataStream* target = stream;
  if (!stream) {
    if (!(m_dump.IsDataDumped() && m_dump.GetDataVersion() > m_blockDataVersion)) return;
    if (!versionsOnly) {
      ClearDataBlock();
      target = GetDumpStream(true);
    }
  }
  if (!versionsOnly) {
    CBlockTimeReport report(win::Format(u"%s, %s", m_ownId.c_str(), u"Restore data"));
    CKorDocStorage* storage = m_dump.Storage();
    int dbNumber = 0;
    bool read = false;
    try {
      // A dump whose stream is gone is a failed read, never an empty body.
      bool exists = false;
      read = target && storage->StreamExists(exists, m_dump.GetDumpName()) && exists &&
             storage->ReadStream(target, m_dump.GetDumpName(), &dbNumber);
    } catch (...) {
      read = false;
    }
    if (!read) {
      LogError(u"ERROR: Restore data failed", __FILE__, __LINE__);
      if (!stream) {
        CleanInternalData();
        m_blockDataVersion = 0;
        m_dbNumber = 0;
      }
      return;
    }
    if (dbNumber != 0) m_dump.SetSchemaVersion(static_cast<ULONG>(dbNumber));
  }
  if (!stream) {
    m_dbNumber = static_cast<int32_t>(m_dump.GetSchemaVersion());
    m_blockDataVersion = m_dump.GetDataVersion();
  }
}
