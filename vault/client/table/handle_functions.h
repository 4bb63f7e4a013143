#pragma once
// Functions on the data items of open documents, named by a document's run-time index and an item
// number (the number a CKorHandle carries, ids/kor_handle.h). They look the application model up
// in the table of open documents.

#include <cstdint>

class CKorAppModel;

// Each answers -1 when the table of open documents has no model for the document or the model
// refuses, and leaves the item number alone then.
// The item's data leave the model until asked for again (the flag as the model's RolloutData).
int ReleaseHandle(int docRti, int item, bool flag);
// A new item holding a copy of the item's data; -1 when it cannot be made.
int32_t CopyHandle(CKorAppModel* model, int32_t item, void* target);
// Unbinds the item from its model; item becomes -1.
int LooseHandle(int docRti, int& item);
