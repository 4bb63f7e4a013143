// The document classes in the process's class table.

#include "platform/xmldom/dom_node.h"

namespace kor::xmldom {

namespace {

HRESULT CreateFirst(void* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CXmlNode::CreateDocument(DocumentFlavour::kFirst, riid, ppv);
}

HRESULT CreateVersion6(void* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  return CXmlNode::CreateDocument(DocumentFlavour::kVersion6, riid, ppv);
}

template <_ATL_CREATORFUNC* creator>
HRESULT ClassObject(REFIID riid, void** ppv) {
  return CComCreator<CComObject<CComClassFactory>>::CreateInstance(reinterpret_cast<void*>(creator), riid, ppv);
}

}  // namespace

bool RegisterDocumentClasses() {
  static const bool registered = [] {
    kor::RegisterComClass(CLSID_DOMDocument, ClassObject<&CreateFirst>, u"Microsoft.XMLDOM");
    kor::RegisterComClass(MSXML2::CLSID_DOMDocument, ClassObject<&CreateFirst>, u"Msxml2.DOMDocument");
    kor::RegisterComClass(CLSID_DOMDocument60, ClassObject<&CreateVersion6>, u"Msxml2.DOMDocument.6.0");
    return true;
  }();
  return registered;
}

}  // namespace kor::xmldom
