#include "post/runner/output_edit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

CKorOutputEdit::CKorOutputEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void CKorOutputEdit::AppendText(const QString& text) {
  if (mLimit - TextLength() < 2048) {
    if (mLimit >= kDropAbove) {
      QTextCursor cursor(document());
      cursor.movePosition(QTextCursor::Start);
      cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, kDroppedLines);
      cursor.removeSelectedText();
    } else {
      mLimit += kLimitStep;
    }
  }
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void CKorOutputEdit::ClearText() {
  selectAll();
  clear();
}

void CKorOutputEdit::keyPressEvent(QKeyEvent* event) {
  // Escape and typing never reach the text; selecting and scrolling keys do.
  if (event->key() == Qt::Key_Escape || !event->text().isEmpty()) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
      QPlainTextEdit::keyPressEvent(event);
      return;
    }
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}
