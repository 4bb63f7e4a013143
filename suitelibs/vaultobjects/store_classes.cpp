#include "suitelibs/vaultobjects/store_classes.h"

#include "suitelibs/vaultobjects/vaultobjects.h"

namespace kor::vaultobjects {

bool RegisterVaultObjectClasses() {
  static const bool registered = ::RegisterBuilderClass() && ::RegisterDescriptionClasses();
  return registered;
}

}  // namespace kor::vaultobjects
