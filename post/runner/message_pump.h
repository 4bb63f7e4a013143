#pragma once
// Handles the platform message queue of the window thread from Qt's event loop: the worker wakes
// it just before each blocking send, and a slow timer catches anything else queued there.

#include <QObject>
#include <QTimer>

class CKVO2MessagePump : public QObject {
  Q_OBJECT
 public:
  explicit CKVO2MessagePump(QObject* parent = nullptr);
  ~CKVO2MessagePump() override;

 public slots:
  // Handles what is queued now.
  void Pump();
  // After a worker's wake-up: waits briefly for the message that is on its way.
  void Wake();

 private:
  QTimer mTimer;
  bool mPumping = false;
};
