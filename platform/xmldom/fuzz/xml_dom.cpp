// Fuzz target: the XML DOM. A document that loads is saved and loaded again, through a stream and
// through its xml text; a saved document always loads and saves to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/memory_stream.h"
#include "platform/xmldom/xmldom.h"

namespace {

IStreamPtr StreamOf(const void* data, size_t size) {
  IStreamPtr stream;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) abort();
  ULONG written = 0;
  if (size && stream->Write(data, static_cast<ULONG>(size), &written) != S_OK) abort();
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

std::string Saved(IXMLDOMDocumentPtr& doc) {
  IStreamPtr stream = StreamOf(nullptr, 0);
  if (doc->save(_variant_t(static_cast<IUnknown*>(stream))) != S_OK) abort();
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  stream->Seek(zero, STREAM_SEEK_END, &end);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string bytes(static_cast<size_t>(end.QuadPart), '\0');
  ULONG got = 0;
  if (!bytes.empty() && (stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got) != S_OK || got != bytes.size()))
    abort();
  return bytes;
}

bool Load(IXMLDOMDocumentPtr& doc, const void* data, size_t size) {
  IStreamPtr stream = StreamOf(data, size);
  return doc->load(_variant_t(static_cast<IUnknown*>(stream))) == VARIANT_TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IXMLDOMDocumentPtr doc(CLSID_DOMDocument60);
  if (!doc) abort();
  if (!Load(doc, data, size)) {
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    (void)error->Getreason();
    return 0;
  }
  const std::string first = Saved(doc);
  IXMLDOMDocumentPtr again(CLSID_DOMDocument60);
  if (!Load(again, first.data(), first.size())) abort();
  if (Saved(again) != first) abort();

  _bstr_t text = doc->Getxml();
  IXMLDOMDocumentPtr fromText(CLSID_DOMDocument60);
  if (fromText->loadXML(text) != VARIANT_TRUE) abort();
  return 0;
}
