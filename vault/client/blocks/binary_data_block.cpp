#include "vault/client/blocks/binary_data_block.h"

#include <memory>

#include "foundation/storage/doc_storage.h"
#include "foundation/streams/data_istream.h"
#include "foundation/streams/file_stream.h"
#include "foundation/streams/memory_stream.h"
#include "foundation/streams/zipped_page_stream.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/win/text.h"

namespace {

const std::u16string kDefaultTemplate = u"Kor_V_DEFAULT_TEMPLATE";

// Case-blind, with "/" and "\" alike.
bool SameStreamName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] == u'/' ? u'\\' : win::ToLower(a[i]);
    char16_t y = b[i] == u'/' ? u'\\' : win::ToLower(b[i]);
    if (x != y) return false;
  }
  return true;
}

// Names made for blocks of sub-documents with long sub ids: .-1, .-2, ...
int32_t s_fileRefCounter = 0;

}  // namespace

CKorBinaryDataBlock::CKorBinaryDataBlock(std::u16string subId, std::u16string ownId, std::u16string blkType)
    : CKorDocDataBlock(std::move(subId), std::move(ownId), std::move(blkType)) {}

CKorBinaryDataBlock::~CKorBinaryDataBlock() { delete m_rtStream; }

void CKorBinaryDataBlock::GetFileRef(std::u16string& out) const {
  out = m_fileRef.empty() ? GetDumpName() : m_fileRef;
}

void CKorBinaryDataBlock::PutFileRef(const std::u16string& name) {
  if (name.empty()) {
    m_fileRef.clear();
    return;
  }
  const std::u16string& subId = SubId();
  if (subId.empty()) {
    m_fileRef = name;
  } else if (subId.size() < 16) {
    m_fileRef = name + u"." + subId;
  } else {
    const size_t dot = m_fileRef.find(u'.', 1);
    if (dot == std::u16string::npos) m_fileRef = name + u"." + win::Format(u"%d", --s_fileRefCounter);
  }
  m_fileRef = MakeFileSafeName(m_fileRef);
}

void CKorBinaryDataBlock::AttachDataStream(CDataStream* stream) {
  if (stream == m_rtStream) return;
  delete m_rtStream;
  m_rtStream = stream;
}

CDataStream* CKorBinaryDataBlock::AccessDataStream() {
  if (m_fileRef == kDefaultTemplate) return nullptr;
  if (!m_rtStream) RestoreDataFromDump(nullptr, false);
  if (m_rtStream) m_rtStream->Seek(0, eSeekBegin);
  return m_rtStream;
}

CDataStream* CKorBinaryDataBlock::DetachDataStream() {
  CDataStream* stream = AccessDataStream();
  m_rtStream = nullptr;
  return stream;
}

CDataStream* CKorBinaryDataBlock::GetDumpStream(bool create) {
  if (m_rtStream) {
    m_rtStream->Seek(0, eSeekBegin);
    return m_rtStream;
  }
  if (create) m_rtStream = BuildRtStream();
  return m_rtStream;
}

CDataStream* CKorBinaryDataBlock::BuildRtStream() { return CreateDataStream(eZippedMemStream); }

CDataStream* CKorBinaryDataBlock::CreateDataStream(int32_t type) { return StCreateDataStream(type, Is64Compat()); }

CDataStream* CKorBinaryDataBlock::StCreateDataStream(int32_t type, bool compatible) {
  switch (type) {
    case eZippedMemStream:
      return new CDataMemZippedStream(0x10000, compatible);
    case eZippedMemFile:
      return new CDataMemFileStream(true, compatible);
    case eIStream:
      return new CDataIStream(true);
    case eMemStream:
      return new CDataMemStream(0x10000, false);
    case eMemFile:
      return new CDataMemFileStream(false);
    default:
      return nullptr;
  }
}

void CKorBinaryDataBlock::CopyDataStream(CDataStream* target, CDataStream* source, ULONG count) {
  static char* const buffer = new char[kDataStreamCopyChunk];
  const bool all = count == 0;
  while (all || count > 0) {
    const UINT piece = all ? kDataStreamCopyChunk : std::min<ULONG>(count, kDataStreamCopyChunk);
    const UINT read = source->Read(buffer, piece);
    if (read == 0) break;
    target->Write(buffer, read);
    if (!all) count -= read;
  }
}

void CKorBinaryDataBlock::CleanInternalData() {
  delete m_rtStream;
  m_rtStream = nullptr;
}

void CKorBinaryDataBlock::CopyInternalState(CKorDocDataBlock* target) {
  CKorDocDataBlock::CopyInternalState(target);
  if (auto* binary = dynamic_cast<CKorBinaryDataBlock*>(target)) binary->m_fileRef = binary->GetDumpName();
}

bool CKorBinaryDataBlock::LoadFileRef(CKorStorageContext* context) {
  if (m_fileRef.empty()) {
    std::u16string body;
    if (!Storage()->ReadBlock(context, SubId(), TDataBlkId(1, OwnId(), BlkType()), body)) return false;
    // A reference read from a document is treated as one set by the code: it names a stream
    // inside the document's own folder and nothing else.
    m_fileRef = MakeFileSafeName(body);
  }
  SetDumpName(m_fileRef);
  return true;
}

void CKorBinaryDataBlock::Load(CKorStorageContext* context) {
  if (!LoadFileRef(context)) throw kBlockLoadFailure;
}

void CKorBinaryDataBlock::Store(CKorStorageContext* context) {
  CKorStorageImpl* storage = Storage();
  const std::u16string old = GetDumpName();
  if (!SameStreamName(old, m_fileRef)) {
    CDataStream* stream = AccessDataStream();
    if (!old.empty()) storage->RemoveStreams(context, {old});
    if (!m_fileRef.empty()) {
      SetDumpName(m_fileRef);
      // No stream is written from a missing body.
      if (stream) {
        CKorDocStorage* documentStorage = storage->GetContextStorage(context);
        if (!documentStorage || !documentStorage->WriteStream(stream, m_fileRef, false, true, true))
          throw eSaveRefused;
      }
    }
  }
  const TDataBlkId id(1, OwnId(), BlkType());
  storage->RemoveBlock(context, SubId(), id);
  if (!m_fileRef.empty() && !storage->WriteBlock(context, SubId(), id, m_fileRef)) throw eSaveIOError;
}
