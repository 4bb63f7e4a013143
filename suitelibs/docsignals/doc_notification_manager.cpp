#include "suitelibs/docsignals/doc_notification_manager.h"

#include <algorithm>

bool IKorDocNotificationManager::CreateManager(IKorDocNotificationManager** manager) {
  if (!manager) return false;
  *manager = new CKorDocNotificationManager();
  return true;
}

void CKorDocNotificationManager::NotifyDocSaved(int rti) { Tell({eDocSaved, rti}); }

void CKorDocNotificationManager::NotifyDocClosed(int rti) { Tell({eDocClosed, rti}); }

void CKorDocNotificationManager::AddListener(IKorDocNotificationListener* listener) {
  if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
}

void CKorDocNotificationManager::RemoveListener(IKorDocNotificationListener* listener) {
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CKorDocNotificationManager::Tell(const SNotice& notice) {
  m_notices.push_back(notice);
  // A listener may remove itself or another one while it is told; the removed ones hear no more.
  std::vector<IKorDocNotificationListener*> listeners = m_listeners;
  for (IKorDocNotificationListener* l : listeners) {
    if (std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end()) continue;
    if (notice.kind == eDocSaved)
      l->OnDocSaved(notice.rti);
    else
      l->OnDocClosed(notice.rti);
  }
}
