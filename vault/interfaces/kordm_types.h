#pragma once
// The enumerations, records and unions of the vault interface set (KORDM), the type library
// through which the document-management components talk to each other and to the vault. Fields
// stand in declaration order with the widths of the library: short 16 bits, long and int 32 bits
// signed, unsigned int 32 bits, char one byte used as a flag; enumerations are 32 bits.

#include <cstdint>

#include "platform/com/variant.h"

namespace KORDM {

inline constexpr GUID LIBID_KORDM = ::kor::detail::GuidLiteral("D75054B1-090D-11D6-B7FB-00105A72B525");

enum _FORMULA_INPUT_TYPES : int32_t {
  FORMULA_INPUT_TYPE_FREE = 0,
  FORMULA_INPUT_TYPE_FIXED = 1,
};

enum _ATTR_TYPES : int32_t {
  ATTR_TYPE_STRING = 0,
  ATTR_TYPE_LONG = 1,
  ATTR_TYPE_DOUBLE = 2,
  ATTR_TYPE_NOT_CORRECT = 3,
  ATTR_TYPE_UNTS_UNDEP_DOUBLE = 4,
};

enum _ROUNDING_TYPES : int32_t {
  ROUNDING_TYPE_L = 0,
  ROUNDING_TYPE_H = 1,
  ROUNDING_TYPE_S = 2,
};

// The outcome of a document-management operation; zero reads as failure.
enum _RESULT : int32_t {
  RESULT_FAILED = 0,
  RESULT_SUCCEEDED = 1,
  RESULT_ALREADY_LOADED = 2,
  RESULT_NOT_FOUND = 3,
  RESULT_NO_ACCESS = 4,
  RESULT_NO_MORE_ITEMS = 5,
  RESULT_INDEX_OUT_OF_BOUNDS = 6,
  RESULT_NO_DESCRIPTIVE_FILE = 7,
  RESULT_INVALIDARG = 8,
  RESULT_HIERARCHICAL_INCOMPATIBILITY = 9,
  RESULT_PARTIAL = 10,
  RESULT_OLD_VERSION = 11,
};

// What users other than an attribute's owner may do with it.
enum _DM_ACCESS_MODE : int32_t {
  ACCESS_MODE_READ = 0,
  ACCESS_MODE_WRITE = 1,
  ACCESS_MODE_NO = 2,
};

enum _IDTYPE : int32_t {
  IDTYPE_PDM = 0,
  IDTYPE_NONE = 1,
  IDTYPE_CATALOG = 2,
  IDTYPE_FILE_SYSTEM = 3,
  IDTYPE_LOGICAL = 4,
  IDTYPE_PHYSICAL = 5,
};

// Containers of the tree have negative values, documents and items positive ones.
enum _OBJECTTYPE : int32_t {
  OBJTYP_PROJECT = -7,
  OBJTYP_CATALOG = -6,
  OBJTYP_SUPER_ROOT = -5,
  OBJTYP_DATA_SOURCE = -4,
  OBJTYP_SYSTEM_FOLDER = -3,
  OBJTYP_FOLDER_SHORTCUT = -2,
  OBJTYP_FOLDER = -1,
  OBJTYP_NONE = 0,
  OBJTYP_PART = 1,
  OBJTYP_ASSEMBLY = 2,
  OBJTYP_DRAFTING = 3,
  OBJTYP_NC = 4,
  OBJTYP_TEMPLATE = 5,
  OBJTYP_NIMBO_DOC = 6,
  OBJTYP_SHEET = 7,
  OBJTYP_NC_SETUP = 8,
  OBJTYP_DOCUMENT = 9,
  OBJTYP_LINK = 10,
  OBJTYP_CATALOG_ITEM = 11,
  OBJTYP_CATALOG_CELLS = 12,
  OBJTYP_NC_PROCEDURE = 13,
  OBJTYP_NC_PROC_ALG = 14,
  OBJTYP_NC_PROC_FOLDER = 15,
  OBJTYP_NC_PROC_INSTANCE = 16,
};

enum _DMOP_EX : int32_t {
  DMOP_ADD_LOCATION = 1,
  DMOP_ADD_FOLDER = 2,
  DMOP_ADD_CATALOG = 4,
  DMOP_ADD_FILE = 8,
  DMOP_ADD_SHORTCUT = 16,
};

enum _CHANGEMASK_BITS : int32_t {
  CM_NAME = 1,
  CM_ATTRIBUTES = 2,
  CM_CONTENT = 4,
  CM_JOB_STATUS = 8,
};

enum _CONTENTFILTER : int32_t {
  CONTF_V_DOCS = 1,
  CONTF_NON_V_DOCS = 2,
  CONTF_FOLDERS = 4,
};

enum _INDEXFILEOPTIONS : int32_t {
  INDX_READ = 0,
  INDX_WRITE = 1,
  INDX_TRUNCATE = 2,
};

enum _JOBOP : int32_t {
  JOBOP_ADDTO = 1,
  JOBOP_REMOVEFROM = 2,
  JOBOP_UPDATE = 4,
  JOBOP_FINISH = 8,
  JOBOP_REVERT = 16,
};

enum ECutterType : int32_t {
  EMillingCutter = 0,
  EDrillingCutter = 1,
  ESpecialCutter = 2,
  ENumberOfCutterTypes = 3,
};

enum ECutterTipType : int32_t {
  EBallCutter = 0,
  EBullCutter = 1,
  EFlatCutter = 2,
  EDrillCutter = 3,
  ERimCutter = 4,
  ETapCutter = 5,
  ECenterCutter = 6,
  ELolypopCutter = 7,
  ESlotFullRadius = 8,
  ESlotFlat = 9,
  ESlotCornerRadius = 10,
  EDoveFullRadius = 11,
  EDoveFlat = 12,
  EDoveCornerRadius = 13,
  ECounterSinkCutter = 14,
  ERadiusMill = 15,
  ENumberOfTipTypes = 16,
};

enum _OPERANDTYPE : int32_t {
  OPRND_ATTRIBUTE = 0,
  OPRND_NAME = 1,
  OPRND_TYPE = 2,
};

enum _RELATION : int32_t {
  REL_EQUAL = 0,
  REL_NOT_EQUAL = 1,
  REL_LESS = 2,
  REL_LESS_OR_EQUAL = 3,
  REL_GREATER = 4,
  REL_GREATER_OR_EQUAL = 5,
  REL_MATCH_REGEXP = 6,
  REL_NEAREST = 7,
  REL_NEAREST_LE = 8,
  REL_NEAREST_GE = 9,
};

enum _COPYTYPE : int32_t {
  COPY_REGULAR = 0,
  COPY_DEEP = 1,
  COPY_INTEGRAL = 2,
  COPY_NOTASSOC = 3,
};

enum _DATA_BLOCK_TYPE : int32_t {
  DATA_BLOCK_TYPE_TEXT = 0,
  DATA_BLOCK_TYPE_BINARY = 1,
};

enum _NOTIF_TARGET_TYPE : int32_t {
  NOTIF_TARGET_ALL_EVENTS = 0,
  NOTIF_TARGET_TREE_NODE = 1,
  NOTIF_TARGET_OBJ_COL = 2,
  NOTIF_TARGET_OBJ = 3,
  NOTIF_TARGET_AUX_OBJ = 4,
  NOTIF_TARGET_ATTR_COL = 5,
  NOTIF_TARGET_SELECTED_OBJS = 6,
};

// Operations on objects. Except DMOP_NONE they are single bits combined into masks; DMOP_MOVE has
// the value of DMOP_CUT. Where one 32-bit mask carries operations, _DMOP bits stand in the low 16
// bits and _DMOP_EX bits are shifted left by 16 (DMOP_ADD_FOLDER is then 0x20000).
enum _DMOP : int32_t {
  DMOP_NONE = 0,
  DMOP_CUT = 1,
  DMOP_COPY = 2,
  DMOP_DEEPCOPY = 4,
  DMOP_COPY_INTEGRAL = 8,
  DMOP_LINK = 16,
  DMOP_DRAG = 32,
  DMOP_PASTE = 64,
  DMOP_MOVE = 1,
  DMOP_DELETE = 256,
  DMOP_ADD = 512,
  DMOP_RENAME = 1024,
  DMOP_RELOCATE = 2048,
};

// One attribute: its id and its value.
struct tagCAttr {
  BSTR mId;
  VARIANT mVal;
};
using _CAttr = tagCAttr;

// An attribute with its owner, the access other users have and whether it is internal.
struct _CAttrEx {
  tagCAttr Attr;
  BSTR Owner;
  _DM_ACCESS_MODE Access;
  char bInternal;
};

// The numeric vault id: class and object.
struct _PDMID {
  SHORT ClassID;
  LONG ObjectID;
};

// The ids of an object; _IDVARIANT::IdType says which member is meaningful.
union _ID {
  _PDMID PdmID;
  BSTR CatalogID;
  BSTR FileSystemID;
  BSTR LogicalID;
  BSTR PhysicalID;
};

// An object's identity: IDTYPE_PDM gives PdmID, IDTYPE_CATALOG CatalogID, IDTYPE_FILE_SYSTEM
// FileSystemID, IDTYPE_LOGICAL LogicalID, IDTYPE_PHYSICAL PhysicalID; IDTYPE_NONE names no object.
struct _IDVARIANT {
  _IDTYPE IdType;
  _ID Id;
};

// One command of an add-in tool.
struct _ADDIN_COMMAND {
  BSTR Name;
  UINT nFlags;
};

// A document's unique id with its attributes, a sub-document with its link attributes, and one
// link between a client and a server document with the side that initiated it.
struct _DTF_DOC_DATA {
  BSTR Uuid;
  BSTR Attrs;
};

struct _DTF_SUB_DOC_DATA {
  BSTR Uuid;
  BSTR Attrs;
  BSTR LinkAttrs;
};

struct _DTF_LINK_DATA {
  BSTR ClntUuid;
  BSTR ServUuid;
  BSTR LinkAttrs;
  char Initiator;
};

// One item of a job: its path and owner.
struct _JOB_ITEM_INFO {
  BSTR Path;
  BSTR Owner;
};

// What a query condition compares with: an attribute (OPRND_ATTRIBUTE), an object name
// (OPRND_NAME) or an object type (OPRND_TYPE).
union _OPERAND {
  tagCAttr Attr;
  BSTR ObjName;
  _OBJECTTYPE ObjType;
};

// One condition of a query. A plain record: whoever fills one owns its texts and variant.
struct _CONDITION {
  _OPERANDTYPE OperandType;
  _RELATION Relation;
  _OPERAND Val;
};

// An object as a data provider lists it: id, name, type and descriptive file.
struct _OBJINFO {
  BSTR Id;
  BSTR Name;
  _OBJECTTYPE Type;
  BSTR DescriptiveFile;
};

}  // namespace KORDM
