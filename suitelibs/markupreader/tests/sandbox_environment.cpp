// Each test process keeps its registry hives, data, session and temporary files in a folder of its
// own, so no test reads or changes the user's settings.

#include "platform/win/test_sandbox_environment.h"

KOR_TEST_SANDBOX_ENVIRONMENT("kor_markupreader_tests_")
