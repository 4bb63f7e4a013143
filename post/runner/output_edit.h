#pragma once
// The output window: text the user can select and scroll but not type into, whose size is held
// under a limit that grows in steps and, near one megabyte, drops the oldest lines instead.

#include <QPlainTextEdit>

class CKorOutputEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kInitialLimit = 65536;
  static constexpr int kLimitStep = 16384;
  static constexpr int kDropAbove = 1032191;
  static constexpr int kDroppedLines = 300;

  explicit CKorOutputEdit(QWidget* parent = nullptr);

  // Appends at the end, making room first.
  void AppendText(const QString& text);
  int TextLimit() const { return mLimit; }
  int TextLength() const { return static_cast<int>(toPlainText().size()); }
  void ClearText();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int mLimit = kInitialLimit;
};
