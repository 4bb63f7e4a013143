// Each test process keeps its registry hives, data and temporary files in a folder of its own
// (unknown class ids and error sources are looked up in HKEY_CLASSES_ROOT).

#include "platform/win/test_sandbox_environment.h"

KOR_TEST_SANDBOX_ENVIRONMENT("kor_com_tests_")
