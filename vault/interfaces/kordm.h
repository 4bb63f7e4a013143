#pragma once
// The whole vault interface set (KORDM): its types, ids and every interface.

#include "vault/interfaces/description_interfaces.h"
#include "vault/interfaces/kordm_ids.h"
#include "vault/interfaces/kordm_types.h"
#include "vault/interfaces/nc_interfaces.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/interfaces/tree_service_interfaces.h"
