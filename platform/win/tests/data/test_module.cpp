// A small shared library that the module loader tests copy into a temporary install folder.
extern "C" __attribute__((visibility("default"))) int KorTestModuleAnswer() { return 42; }
