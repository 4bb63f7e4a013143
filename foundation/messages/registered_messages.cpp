#include "foundation/messages/registered_messages.h"

#include "platform/win/messages.h"

// Dynamic initialisers of one translation unit run in the order written, so the texts are
// registered in list order when the library loads.
#define KOR_REGISTER_SHARED_MESSAGE(name) UINT name = RegisterWindowMessageW(u"" #name);
KOR_SHARED_WINDOW_MESSAGES(KOR_REGISTER_SHARED_MESSAGE)
#undef KOR_REGISTER_SHARED_MESSAGE
