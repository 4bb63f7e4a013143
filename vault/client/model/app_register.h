#pragma once
// Scopes that switch the table's current document, active model and main model for the length of
// a block of code and give them back however the block is left. CKorAppUnRegister returns, for its
// own length, to the selections an enclosing CKorAppRegister saved. Both live on the stack.

class CBaseAppModel;
class CKorMFCDocument;

class CKorAppRegister {
 public:
  // Sentinels that leave a selection as it is; null really selects nothing.
  static CKorMFCDocument* const ECurrentDocument;
  static CBaseAppModel* const ECurrentModel;

  // Saves the three selections, then selects those that are not sentinels.
  CKorAppRegister(CKorMFCDocument* document, CBaseAppModel* activeModel, CBaseAppModel* mainModel);
  // Restores the three saved selections.
  ~CKorAppRegister();
  CKorAppRegister(const CKorAppRegister&) = delete;
  CKorAppRegister& operator=(const CKorAppRegister&) = default;

 private:
  friend class CKorAppUnRegister;

  CKorMFCDocument* m_savedDocument;
  CBaseAppModel* m_savedActiveModel;
  CBaseAppModel* m_savedMainModel;
};

class CKorAppUnRegister {
 public:
  // Saves the present selections, then returns to those outer saved.
  explicit CKorAppUnRegister(CKorAppRegister& outer);
  ~CKorAppUnRegister();
  CKorAppUnRegister(const CKorAppUnRegister&) = delete;
  CKorAppUnRegister& operator=(const CKorAppUnRegister&) = default;

 private:
  CKorMFCDocument* m_savedDocument;
  CBaseAppModel* m_savedActiveModel;
  CBaseAppModel* m_savedMainModel;
};
