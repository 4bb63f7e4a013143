#include "suitelibs/hostkernel/doc_policy.h"

CKorDocPolicy::CKorDocPolicy() = default;

CKorDocPolicy::~CKorDocPolicy() = default;
