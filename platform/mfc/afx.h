#pragma once
// The class library stand-in in one include.

#include "platform/mfc/archive.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cstringt.h"
#include "platform/mfc/debug.h"
#include "platform/mfc/doc_template.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"
#include "platform/mfc/ole_message_filter.h"
#include "platform/mfc/resource_chain.h"
#include "platform/mfc/win_thread.h"
