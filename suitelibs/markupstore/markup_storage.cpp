// The storage implementation over the document storage: each context holds the document's XML
// description in memory; the blocks' binary bodies are streams of the document storage, written
// by the blocks into the document's temporary folder. A commit writes the description and the
// temporary folder's streams into the archive in one update.

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "foundation/config/log_file.h"
#include "foundation/storage/doc_storage.h"
#include "foundation/storage/file_operations.h"
#include "foundation/storage/temp_file_guard.h"
#include "foundation/storage/zipper.h"
#include "suitelibs/markupreader/description_reading.h"
#include "suitelibs/markupreader/exl_description.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

const char16_t* const CKorStorageImpl::FailedSave = reinterpret_cast<const char16_t*>(~uintptr_t(0));

class CKorStorageContext {
 public:
  int32_t m_mode = CKorStorageImpl::eModeRead;
  // The document read from (and, for a write context, written to).
  std::u16string m_path;
  std::u16string m_internal;
  // The document worked on; OnCreateLoad makes it a copy of the one read.
  std::u16string m_workPath;
  std::u16string m_workInternal;
  std::vector<std::u16string> m_excluded;
  std::unique_ptr<CKorDocStorage> m_storage;
  CExlDescription m_desc;
  bool m_exists = false;
  bool m_converted = false;
  // (sub id, own id) of blocks whose body was removed and not written again.
  std::set<std::pair<std::u16string, std::u16string>> m_removed;
  // Streams to leave the archive at the commit.
  std::vector<std::u16string> m_streamRemovals;
};

namespace {

constexpr const char16_t* kDefaultTemplateRef = u"Kor_V_DEFAULT_TEMPLATE";

void LogError(const std::u16string& text, int line) {
  CKorLogFile().Update(CKorLogFile::eError, (u"ERROR: " + text).c_str(), 3, __FILE__, line);
}

// base and more joined as the document storage joins them.
std::u16string Append(const std::u16string& base, const std::u16string& more) {
  if (base.size() >= MAX_PATH) return {};
  char16_t buffer[MAX_PATH] = {};
  std::copy(base.begin(), base.end(), buffer);
  if (!PathAppendW(buffer, more.c_str())) return {};
  return buffer;
}

// The folder of the storage's temporary files, as the document storage places them.
std::u16string TempFolder(const std::u16string& path, const std::u16string& internal) {
  std::u16string folder = path + u"_BinStrms";
  return internal.empty() ? folder : Append(folder, internal);
}

std::u16string EntryName(const std::u16string& internal, const std::u16string& name) {
  return internal.empty() ? name : Append(internal, name);
}

bool IsExcluded(const std::vector<std::u16string>& names, const TDataBlkId& id) {
  const std::u16string& kind = id.m_blkType.empty() ? id.m_ownId : id.m_blkType;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return n == id.m_ownId || n == kind; });
}

bool ContainsNoCase(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return win::EqualsNoCase(n, name); });
}

// Drops the blocks named in names from every group; their body streams go to streams.
void FilterBlocks(CExlDescription& desc, const std::vector<std::u16string>& names, std::vector<std::u16string>& streams) {
  for (TExlDocument& doc : desc.Documents()) {
    auto& blocks = doc.m_blocks;
    for (const TExlBlock& block : blocks) {
      std::u16string stream = block.m_body;
      if (IsExcluded(names, block.m_id) && block.m_hasBody && block.m_id.m_storageKind == 1 &&
          stream != kDefaultTemplateRef && SanitizeStreamName(stream))
        streams.push_back(stream);
    }
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [&](const TExlBlock& b) { return IsExcluded(names, b.m_id); }),
                 blocks.end());
  }
}

// The description of a storage. False when it cannot be read, is larger than
// kMaxDescriptionSize or is damaged; a document without a description (no file, an empty file,
// no ".exl") gives true with exists false.
bool ReadDescription(CKorDocStorage& storage, CExlDescription& desc, bool& exists) {
  const EExlReadResult read = ReadStoredDescription(storage, desc);
  exists = read == eExlRead;
  return read == eExlRead || read == eExlNoFile || read == eExlNoDescription;
}

// A temporary file holding the description's XML text, locked by the guard while it is used;
// empty on failure. Description files that saves killed half-way left behind go first.
std::u16string WriteDescriptionFile(const CExlDescription& desc, CKorTempFileGuard& guard) {
  char16_t folder[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, folder) == 0) return {};
  CKorTempFileGuard::RemoveLeftovers(folder, u"exl");
  if (!guard.Create(folder, u"exl")) return {};
  const std::u16string path = guard.Path();
  const std::string text = desc.Write();
  std::ofstream out(win::NativePath(path), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    DeleteFileW(path.c_str());
    return {};
  }
  return path;
}

// Writes desc as the description of the archive (under the folder internal) in one update.
bool StoreDescription(const std::u16string& archive, const std::u16string& internal, const CExlDescription& desc,
                      CKorZiper::TNameRoster roster) {
  CKorTempFileGuard guard;
  const std::u16string file = WriteDescriptionFile(desc, guard);
  if (file.empty()) return false;
  roster[file] = EntryName(internal, CKorDocStorage::XmlStreamName);
  const bool result = CKorZiper().ZipFile2File(roster, archive, 0, true);
  DeleteFileW(file.c_str());
  return result;
}

// Makes target a copy of the committed archive source holding desc without the blocks named in
// names. The copy is built beside target and renamed over it, so a failure leaves target whole.
bool WriteFilteredCopy(const std::u16string& source, const CExlDescription& desc,
                       const std::vector<std::u16string>& names, const std::u16string& target) {
  if (!KorFileOperations::VerifyDir(target.c_str(), false)) return false;
  const std::u16string folder(win::PathParent(target));
  char16_t partial[MAX_PATH] = {};
  if (GetTempFileNameW(folder.c_str(), u"~sv", 0, partial) == 0) return false;
  bool result = CopyFileW(source.c_str(), partial, FALSE) != FALSE;
  if (result && !names.empty()) {
    CExlDescription filtered = desc;
    std::vector<std::u16string> streams;
    FilterBlocks(filtered, names, streams);
    result = StoreDescription(partial, u"", filtered, {});
    if (result && !streams.empty()) result = CKorZiper().ZipDeleteFiles(streams, partial);
  }
  if (result) result = MoveFileExW(partial, target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!result) DeleteFileW(partial);
  return result;
}

class CKorMarkupStorage final : public CKorStorageImpl {
 public:
  CKorStorageContext* OpenContext(int32_t mode, const char16_t* path, const char16_t* name) override {
    const std::u16string internal = name ? name : u"";
    return Open(mode, path ? path : u"", internal, path ? path : u"", internal, {});
  }

  CKorStorageContext* OpenDocumentContext(int32_t mode, const std::vector<std::u16string>& excluded,
                                          const char16_t* documentName, const char16_t* workingPath,
                                          const char16_t* parentName) override {
    const std::u16string work = workingPath ? workingPath : u"";
    const std::u16string workInternal = parentName ? parentName : u"";
    if (documentName && *documentName) return Open(mode, documentName, u"", work, workInternal, excluded);
    return Open(mode, work, workInternal, work, workInternal, excluded);
  }

  bool CommitContext(CKorStorageContext* context, const std::vector<std::u16string>& names, bool namesNotEmpty,
                     bool /*temporary: committed the same way*/, const char16_t* saveAsName) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    if (context->m_mode != eModeWrite) return true;
    if (saveAsName == FailedSave) return false;
    CKorStorageContext& c = *context;

    // The streams the blocks wrote into the temporary folder go in with the description.
    CKorZiper::TNameRoster roster;
    const std::u16string folder = TempFolder(c.m_path, c.m_internal);
    std::vector<std::u16string> written;
    WIN32_FIND_DATAW found{};
    HANDLE search = folder.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(win::JoinPath(folder, u"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::u16string file(found.cFileName);
        if (file == u"." || file == u".." || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            win::EqualsNoCase(file, CKorDocStorage::XmlStreamName))
          continue;
        roster[win::JoinPath(folder, file)] = EntryName(c.m_internal, file);
        written.push_back(file);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    if (!StoreDescription(c.m_path, c.m_internal, c.m_desc, roster)) {
      LogError(u"cannot write the document " + c.m_path, __LINE__);
      return false;
    }
    c.m_storage->ReleaseZip();
    // A description kept apart would hide the one just written.
    const std::u16string staleDescription = Append(folder, CKorDocStorage::XmlStreamName);
    if (!staleDescription.empty()) DeleteFileW(staleDescription.c_str());

    std::vector<std::u16string> removals;
    for (const std::u16string& name : c.m_streamRemovals)
      if (!ContainsNoCase(written, name)) removals.push_back(name);
    if (!removals.empty() && !c.m_storage->EraseStreams(removals))
      LogError(u"cannot remove old streams of " + c.m_path, __LINE__);
    c.m_streamRemovals.clear();
    c.m_exists = true;

    if (!saveAsName || !*saveAsName || !c.m_internal.empty() || win::EqualsNoCase(saveAsName, c.m_path)) return true;
    if (!WriteFilteredCopy(c.m_path, c.m_desc, namesNotEmpty ? names : std::vector<std::u16string>(), saveAsName)) {
      LogError(std::u16string(u"cannot save the document as ") + saveAsName, __LINE__);
      return false;
    }
    return true;
  }

  void ReleaseContext(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_contexts.erase(context)) return;
    for (auto it = m_sections.begin(); it != m_sections.end();)
      it = it->second.m_context == context ? m_sections.erase(it) : std::next(it);
    delete context;
  }

  _variant_t GetStorageRef(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Live(context) ? context->m_storage->GetStgRef() : _variant_t();
  }

  CKorDocStorage* GetContextStorage(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Live(context) ? context->m_storage.get() : nullptr;
  }

  bool GetDocFilePath(CKorStorageContext* context, std::u16string& path) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    path = context->m_path;
    return true;
  }

  bool GetDocFileName(CKorStorageContext* context, std::u16string& name) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    name = win::PathFileName(context->m_path);
    return true;
  }

  bool IsDocFileExists(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Live(context) && context->m_exists;
  }

  bool WasConverted(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    return Live(context) && context->m_converted;
  }

  // --- Sub-documents ---

  bool ListSubDocuments(CKorStorageContext* context, std::vector<std::u16string>& names) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    for (const TExlDocument& doc : context->m_desc.Documents())
      if (!doc.m_subId.empty()) names.push_back(doc.m_subId);
    return true;
  }

  bool AddSubDocument(CKorStorageContext* context, const std::u16string& subId) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context) || subId.empty()) return false;
    context->m_desc.Get(subId);
    return true;
  }

  bool EraseSubDocument(CKorStorageContext* context, const std::u16string& subId) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context) || subId.empty()) return false;
    context->m_desc.Erase(subId);
    std::erase_if(context->m_removed, [&](const auto& key) { return key.first == subId; });
    return true;
  }

  // --- Servers ---

  bool ListServers(CKorStorageContext* context, const std::u16string& subId,
                   std::vector<std::u16string>& names) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId))
      for (const TExlServer& server : doc->m_servers)
        if (server.m_listed) names.push_back(server.m_name);
    return true;
  }

  bool AddServer(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    ServerOf(context->m_desc.Get(subId), server).m_listed = true;
    return true;
  }

  bool RemoveServer(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId))
      if (TExlServer* s = doc->FindServer(server)) {
        s->m_listed = false;
        DropUnusedServer(*doc, server);
      }
    return true;
  }

  bool WriteServerEntry(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server,
                        const TStgFileRef& fileRef, int32_t flags) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    TExlServer& s = ServerOf(context->m_desc.Get(subId), server);
    s.m_hasEntry = true;
    s.m_fileRef = fileRef;
    s.m_flags = flags;
    return true;
  }

  bool RemoveServerEntry(CKorStorageContext* context, const std::u16string& subId,
                         const std::u16string& server) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId))
      if (TExlServer* s = doc->FindServer(server)) {
        s->m_hasEntry = false;
        s->m_fileRef = TStgFileRef();
        s->m_flags = 0;
        s->m_attrs = CExlAttrList();
        DropUnusedServer(*doc, server);
      }
    return true;
  }

  bool WriteTrnEntry(CKorStorageContext* context, const std::u16string& tableId, const std::u16string& key,
                     const std::u16string& value, bool isId) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context) || tableId.empty() || key.empty()) return false;
    TExlDocument& doc = context->m_desc.Get(u"");
    TExlTrnTable* table = doc.FindTrnTable(tableId);
    if (!table) {
      doc.m_trnTables.emplace_back();
      table = &doc.m_trnTables.back();
      table->m_id = tableId;
    }
    table->Put(TExlTrnEntry{key, value, isId});
    return true;
  }

  bool RemoveTrnEntry(CKorStorageContext* context, const std::u16string& tableId,
                      const std::u16string& key) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(u""))
      if (TExlTrnTable* table = doc->FindTrnTable(tableId)) {
        table->Remove(key);
        if (table->m_entries.empty())
          std::erase_if(doc->m_trnTables, [&](const TExlTrnTable& t) { return t.m_id == tableId; });
      }
    return true;
  }

  bool ReadServerEntry(CKorStorageContext* context, const std::u16string& subId, const std::u16string& server,
                       TStgFileRef& fileRef, int32_t& flags) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    TExlDocument* doc = context->m_desc.Find(subId);
    const TExlServer* s = doc ? doc->FindServer(server) : nullptr;
    if (!s || !s->m_hasEntry) return false;
    fileRef = s->m_fileRef;
    flags = s->m_flags;
    return true;
  }

  // --- Blocks ---

  bool ListBlockIds(CKorStorageContext* context, const std::u16string& subId, std::vector<TDataBlkId>& ids) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId))
      for (const TExlBlock& block : doc->m_blocks)
        if (block.m_hasBody && !IsExcluded(context->m_excluded, block.m_id)) ids.push_back(block.m_id);
    return true;
  }

  bool ReadBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id,
                 std::u16string& body) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    TExlDocument* doc = context->m_desc.Find(subId);
    TExlBlock* block = doc ? doc->FindBlock(id.m_ownId) : nullptr;
    if (!block || !block->m_hasBody) return false;
    if (block->m_id.m_storageKind != 1 || block->m_body == kDefaultTemplateRef) {
      body = block->m_body;
      return true;
    }
    // The body names a stream: a name read from a document is taken as code would set it, and
    // the stream must be there.
    std::u16string stream = block->m_body;
    bool exists = false;
    if (SanitizeStreamName(stream)) context->m_storage->StreamExists(exists, stream);
    if (!exists) {
      LogError(u"the block " + id.m_ownId + u" names a missing stream in " + context->m_path, __LINE__);
      return false;
    }
    body = stream;
    return true;
  }

  bool WriteBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id,
                  const std::u16string& body) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context) || id.m_ownId.empty()) return false;
    std::u16string text = body;
    if (id.m_storageKind == 1 && text != kDefaultTemplateRef && !SanitizeStreamName(text)) return false;
    TExlBlock& block = BlockOf(context->m_desc.Get(subId), id.m_ownId);
    block.m_id = id;
    block.m_hasBody = true;
    block.m_body = std::move(text);
    context->m_removed.erase({subId, id.m_ownId});
    return true;
  }

  bool RemoveBlock(CKorStorageContext* context, const std::u16string& subId, const TDataBlkId& id) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId))
      if (TExlBlock* block = doc->FindBlock(id.m_ownId)) {
        block->m_hasBody = false;
        block->m_body.clear();
        context->m_removed.insert({subId, id.m_ownId});
      }
    return true;
  }

  bool ListBlockRefs(CKorStorageContext* context, const std::u16string& subId,
                     std::vector<SDataBlkRef>& refs) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId)) refs.insert(refs.end(), doc->m_refs.begin(), doc->m_refs.end());
    return true;
  }

  bool WriteBlockRef(CKorStorageContext* context, const std::u16string& subId, const std::u16string& name,
                     int32_t handle, const std::u16string& ref) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    auto& refs = context->m_desc.Get(subId).m_refs;
    auto it = std::find_if(refs.begin(), refs.end(), [&](const SDataBlkRef& r) { return r.m_name == name; });
    if (it != refs.end())
      *it = SDataBlkRef(name, handle, ref);
    else
      refs.emplace_back(name, handle, ref);
    return true;
  }

  bool EndBlockRemoval(CKorStorageContext* context, const std::u16string& subId) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    if (TExlDocument* doc = context->m_desc.Find(subId)) {
      std::erase_if(doc->m_blocks, [&](const TExlBlock& b) {
        return !b.m_hasBody && context->m_removed.count({subId, b.m_id.m_ownId}) != 0;
      });
      doc->m_refs.clear();
    }
    std::erase_if(context->m_removed, [&](const auto& key) { return key.first == subId; });
    return true;
  }

  // --- Attribute sections ---

  HSECTION OpenAttrSection(CKorStorageContext* context, const std::u16string& owner) override {
    return OpenSection(context, eDocAttrs, owner, u"");
  }

  HSECTION OpenServerAttrSection(CKorStorageContext* context, const std::u16string& subId,
                                 const std::u16string& server) override {
    return OpenSection(context, eServerAttrs, subId, server);
  }

  HSECTION OpenHeaderSection(CKorStorageContext* context, const std::u16string& subId,
                             const std::u16string& ownId) override {
    return OpenSection(context, eHeader, subId, ownId);
  }

  void CloseSection(HSECTION section) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_sections.erase(section);
  }

  bool ReadTextAttr(HSECTION section, const std::u16string& name, std::u16string& text) override {
    std::lock_guard<std::mutex> hold(m_lock);
    text.clear();
    CExlAttrList* list = Resolve(section, false);
    const TExlAttr* attr = list ? list->Find(name) : nullptr;
    if (!attr) return false;
    attr->m_value.Extract(text);
    return true;
  }

  bool GetAttr(HSECTION section, int32_t index, std::u16string& name, CAnyAttribute& value,
               std::u16string& sectionName, int32_t& access) override {
    std::lock_guard<std::mutex> hold(m_lock);
    CExlAttrList* list = Resolve(section, false);
    if (!list || index < 0 || static_cast<size_t>(index) >= list->Items().size()) return false;
    const TExlAttr& attr = list->Items()[index];
    name = attr.m_name;
    value = attr.m_value;
    sectionName = attr.m_section;
    access = attr.m_access;
    return true;
  }

  bool PutAttr(HSECTION section, const std::u16string& name, const CAnyAttribute& value,
               const std::u16string& sectionName, int32_t access) override {
    std::lock_guard<std::mutex> hold(m_lock);
    CExlAttrList* list = Resolve(section, true);
    if (!list) return false;
    list->Put(TExlAttr{name, value, sectionName, access});
    return true;
  }

  int32_t CountAttrs(HSECTION section) override {
    std::lock_guard<std::mutex> hold(m_lock);
    CExlAttrList* list = Resolve(section, false);
    return list ? static_cast<int32_t>(list->Items().size()) : 0;
  }

  bool RemoveAttr(HSECTION section, const std::u16string& name) override {
    std::lock_guard<std::mutex> hold(m_lock);
    CExlAttrList* list = Resolve(section, true);
    if (!list) return false;
    list->Remove(name);
    return true;
  }

  // --- Streams ---

  bool ListStreams(CKorStorageContext* context, std::vector<std::u16string>& names) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context)) return false;
    std::map<std::u16string, unsigned int> found;
    if (!context->m_storage->Enumerate(found)) return false;
    std::vector<std::u16string> listed;
    for (const auto& [name, value] : found) {
      std::u16string clean = name;
      if (win::EqualsNoCase(name, CKorDocStorage::XmlStreamName) || !SanitizeStreamName(clean) || clean != name ||
          ContainsNoCase(listed, name) || ContainsNoCase(context->m_streamRemovals, name))
        continue;
      listed.push_back(name);
    }
    names.insert(names.end(), listed.begin(), listed.end());
    return true;
  }

  bool RemoveStreams(CKorStorageContext* context, const std::vector<std::u16string>& names) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Writable(context)) return false;
    const std::u16string folder = TempFolder(context->m_path, context->m_internal);
    for (std::u16string name : names) {
      if (!SanitizeStreamName(name)) continue;
      // The kept-apart copy goes now; the archive's entry goes at the commit.
      const std::u16string temp = folder.empty() ? std::u16string() : Append(folder, name);
      if (!temp.empty()) DeleteFileW(temp.c_str());
      if (!ContainsNoCase(context->m_streamRemovals, name)) context->m_streamRemovals.push_back(name);
    }
    return true;
  }

  bool OnCreateLoad(CKorStorageContext* context) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context) || context->m_mode != eModeRead) return false;
    CKorStorageContext& c = *context;
    if (c.m_workPath.empty() || (win::EqualsNoCase(c.m_workPath, c.m_path) && c.m_workInternal == c.m_internal))
      return true;
    if (c.m_storage->IsLegacy() || !c.m_exists) return false;

    CExlDescription desc = c.m_desc;
    std::vector<std::u16string> streams;
    FilterBlocks(desc, c.m_excluded, streams);
    CKorDocStorage work(c.m_workPath.c_str(), c.m_workInternal.c_str());
    work.DeleteTempFolder(c.m_workInternal.empty() ? nullptr : c.m_workInternal.c_str());
    work.ReleaseZip();
    bool result;
    if (c.m_internal.empty() && c.m_workInternal.empty()) {
      result = WriteFilteredCopy(c.m_path, c.m_desc, c.m_excluded, c.m_workPath);
    } else {
      // A document kept in a folder of its container's archive: the folder is replaced.
      CKorDocStorage container(c.m_workPath.c_str(), nullptr);
      if (!c.m_workInternal.empty()) container.EraseFolder(c.m_workInternal);
      result = CKorDocStorage::Copy(work, *c.m_storage, c.m_workInternal.empty() ? nullptr : c.m_workInternal.c_str()) &&
               StoreDescription(c.m_workPath, c.m_workInternal, desc, {});
      if (result && !streams.empty()) result = work.EraseStreams(streams);
    }
    if (!result) {
      LogError(u"cannot make the document " + c.m_workPath, __LINE__);
      return false;
    }
    c.m_path = c.m_workPath;
    c.m_internal = c.m_workInternal;
    c.m_storage = std::make_unique<CKorDocStorage>(c.m_path.c_str(), c.m_internal.c_str());
    c.m_desc = std::move(desc);
    c.m_converted = false;
    return true;
  }

 private:
  enum ESectionKind { eDocAttrs, eServerAttrs, eHeader };
  struct TSection {
    CKorStorageContext* m_context;
    ESectionKind m_kind;
    std::u16string m_subId;
    std::u16string m_key;
  };

  CKorStorageContext* Open(int32_t mode, const std::u16string& path, const std::u16string& internal,
                           const std::u16string& workPath, const std::u16string& workInternal,
                           const std::vector<std::u16string>& excluded) {
    if ((mode != eModeRead && mode != eModeWrite) || path.empty()) return nullptr;
    auto context = std::make_unique<CKorStorageContext>();
    context->m_mode = mode;
    context->m_path = path;
    // As the document storage names entries: an internal path's leading separators are dropped,
    // so no archive entry begins with one.
    context->m_internal = internal.substr(std::min(internal.find_first_not_of(u"/\\"), internal.size()));
    context->m_workPath = workPath;
    context->m_workInternal = workInternal;
    context->m_excluded = excluded;
    if (CKorDocStorage::IsLegacyDoc(path.c_str())) {
      // The compound-file form is read only.
      if (mode == eModeWrite || !internal.empty()) return nullptr;
      context->m_storage.reset(CKorDocStorage::OpenLegacy(path.c_str(), false));
      if (!context->m_storage) return nullptr;
      context->m_converted = true;
    } else {
      context->m_storage = std::make_unique<CKorDocStorage>(path.c_str(), internal.c_str());
    }
    if (!ReadDescription(*context->m_storage, context->m_desc, context->m_exists)) {
      LogError(u"damaged document description in " + path, __LINE__);
      return nullptr;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_contexts.insert(context.get());
    return context.release();
  }

  bool Live(CKorStorageContext* context) const { return context && m_contexts.count(context) != 0; }
  bool Writable(CKorStorageContext* context) const { return Live(context) && context->m_mode == eModeWrite; }

  static TExlServer& ServerOf(TExlDocument& doc, const std::u16string& name) {
    if (TExlServer* s = doc.FindServer(name)) return *s;
    doc.m_servers.emplace_back();
    doc.m_servers.back().m_name = name;
    return doc.m_servers.back();
  }

  static void DropUnusedServer(TExlDocument& doc, const std::u16string& name) {
    std::erase_if(doc.m_servers, [&](const TExlServer& s) {
      return s.m_name == name && !s.m_listed && !s.m_hasEntry && s.m_attrs.Items().empty();
    });
  }

  static TExlBlock& BlockOf(TExlDocument& doc, const std::u16string& ownId) {
    if (TExlBlock* b = doc.FindBlock(ownId)) return *b;
    doc.m_blocks.emplace_back();
    doc.m_blocks.back().m_id = TDataBlkId(2, ownId);
    return doc.m_blocks.back();
  }

  // The attribute list a section stands for; made in a write context when create is set.
  static CExlAttrList* Locate(CKorStorageContext& c, ESectionKind kind, const std::u16string& subId,
                              const std::u16string& key, bool create) {
    TExlDocument* doc = create ? &c.m_desc.Get(subId) : c.m_desc.Find(subId);
    if (!doc) return nullptr;
    switch (kind) {
      case eDocAttrs: return &doc->m_attrs;
      case eServerAttrs: {
        TExlServer* s = create ? &ServerOf(*doc, key) : doc->FindServer(key);
        return s ? &s->m_attrs : nullptr;
      }
      case eHeader: {
        TExlBlock* b = create ? &BlockOf(*doc, key) : doc->FindBlock(key);
        return b ? &b->m_header : nullptr;
      }
    }
    return nullptr;
  }

  HSECTION OpenSection(CKorStorageContext* context, ESectionKind kind, const std::u16string& subId,
                       const std::u16string& key) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!Live(context) || !Locate(*context, kind, subId, key, context->m_mode == eModeWrite)) return 0;
    HSECTION handle = ++m_lastSection;
    if (handle == 0) handle = ++m_lastSection;
    m_sections[handle] = TSection{context, kind, subId, key};
    return handle;
  }

  // forWrite asks for a write context's section.
  CExlAttrList* Resolve(HSECTION section, bool forWrite) {
    auto it = m_sections.find(section);
    if (it == m_sections.end()) return nullptr;
    TSection& s = it->second;
    if (forWrite && s.m_context->m_mode != eModeWrite) return nullptr;
    return Locate(*s.m_context, s.m_kind, s.m_subId, s.m_key, forWrite);
  }

  std::mutex m_lock;
  std::set<CKorStorageContext*> m_contexts;
  std::map<HSECTION, TSection> m_sections;
  HSECTION m_lastSection = 0;
};

}  // namespace

CKorStorageImpl* CreateStorageImplementation() { return new CKorMarkupStorage(); }
