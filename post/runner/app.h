#pragma once
// The application object of kvostudio: it loads the resource library kvores, makes the main frame,
// binds the engine to it, starts the engine and applies the command line. Also the empty document
// and view and the About dialog.

#include <QDialog>
#include <QWidget>
#include <memory>

#include "platform/mfc/doc_template.h"

class CMainFrame;

// Holds no data; nothing sets its modified flag, so closing never asks to save.
class CKVO2Doc : public CDocument {
 public:
  BOOL IsModified() override { return mModified; }
  void SetModifiedFlag(BOOL modified = TRUE) override { mModified = modified; }

 private:
  BOOL mModified = FALSE;
};

// Draws nothing; the docking panes hide it.
class CKVO2View : public QWidget {
  Q_OBJECT
 public:
  explicit CKVO2View(QWidget* parent = nullptr) : QWidget(parent) {}
};

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

class CKVO2App {
 public:
  CKVO2App();
  ~CKVO2App();

  // False when the program is to end at once; exitCode then says how.
  bool InitInstance(int& exitCode);
  // Applies the process's command line; false when the program is to end (a file for the editor),
  // exitCode then says whether the editor started (0) or not (1).
  bool ProcessCommandLine(int& exitCode);
  CMainFrame* Frame() const { return mFrame.get(); }
  CKVO2Doc* Document() const { return mDocument.get(); }

 private:
  std::unique_ptr<CKVO2Doc> mDocument;
  std::unique_ptr<CMainFrame> mFrame;
};
