#pragma once
// The data carrier of NC sequence files: small documents of their own that carry a drilling
// sequence of NC tools outside the NC document.

#include <string>

#include "vault/client/blocks/data_carrier.h"

class CNcSequenceFileHandler : public CKorDataCarrier {
 public:
  CNcSequenceFileHandler() = default;
  ~CNcSequenceFileHandler() override = default;

  std::u16string GetCarrierType() override { return u"NC_SEQUENCE_FILE"; }
};
