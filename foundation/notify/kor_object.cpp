#include "foundation/notify/kor_object.h"

const char* CKorObject::getClassName() { return "No Class Information"; }
