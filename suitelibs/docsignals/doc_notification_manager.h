#pragma once
// The document notification manager: told when an open document is saved or closed (by its
// run-time id number), it passes the news on to its listeners.

#include <vector>

class IKorDocNotificationListener {
 public:
  virtual ~IKorDocNotificationListener() = default;
  virtual void OnDocSaved(int rti) = 0;
  virtual void OnDocClosed(int rti) = 0;
};

class IKorDocNotificationManager {
 public:
  // Makes a manager into *manager (the caller's from then on); false for a null target.
  static bool CreateManager(IKorDocNotificationManager** manager);

  virtual ~IKorDocNotificationManager() = default;
  virtual void NotifyDocSaved(int rti) = 0;
  virtual void NotifyDocClosed(int rti) = 0;
  // Listeners are not owned; one added twice hears each notice once.
  virtual void AddListener(IKorDocNotificationListener* listener) = 0;
  virtual void RemoveListener(IKorDocNotificationListener* listener) = 0;
};

// The manager CreateManager makes. It keeps what it was told, in order, for tests to read.
class CKorDocNotificationManager : public IKorDocNotificationManager {
 public:
  enum eNotice { eDocSaved, eDocClosed };
  struct SNotice {
    eNotice kind;
    int rti;
    bool operator==(const SNotice&) const = default;
  };

  void NotifyDocSaved(int rti) override;
  void NotifyDocClosed(int rti) override;
  void AddListener(IKorDocNotificationListener* listener) override;
  void RemoveListener(IKorDocNotificationListener* listener) override;

  const std::vector<SNotice>& GetNotices() const { return m_notices; }

 private:
  void Tell(const SNotice& notice);

  std::vector<SNotice> m_notices;
  std::vector<IKorDocNotificationListener*> m_listeners;
};
