#pragma once
// The three dialogs of the frame's docking panes: the available posts, the current post with its
// interaction values in a property grid, and the options.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "post/engine/run/post_context.h"

class CMainFrame;

class CKorAvailablePostsDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CKorAvailablePostsDlg(CMainFrame* frame, QWidget* parent = nullptr);
  // Lists every post of the posts directory that has both its ".dx2" and its ".df2" file.
  void FillPostList();
  std::u16string GetSelectedPost() const;
  QTreeWidget* List() const { return mList; }

 private:
  CMainFrame* mFrame;
  QTreeWidget* mList;
};

// One row of the property grid.
struct KVO2GridRow {
  int32_t kind = 0;  // 1 number, 2 text, 3 choice list
  QString caption;
  QStringList choices;
  QTreeWidgetItem* item = nullptr;
  QWidget* editor = nullptr;
};

class CKorCurrentPostDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CKorCurrentPostDlg(CMainFrame* frame, QWidget* parent = nullptr);

  // Shows the post's title and values (those saved for the post where its file has them).
  void ShowPost(const std::string& title, const interaction_item* records, const std::u16string& postName);
  void FillGrid(const interaction_item* records, bool useFile, const std::u16string& postName);
  // The grid's values as records ended by a kind-0 record.
  std::vector<interaction_item> ReadGrid() const;
  void SetDescription(const QString& text);

  QLabel* Description() const { return mDescription; }
  QTreeWidget* Grid() const { return mGrid; }
  const std::vector<KVO2GridRow>& Rows() const { return mRows; }
  // Sets a row's value as the user would (tests and the screenshot).
  void SetRowValue(size_t row, const QString& value);
  QString RowValue(size_t row) const;

 private:
  CMainFrame* mFrame;
  QLabel* mDescription;
  QTreeWidget* mGrid;
  std::vector<KVO2GridRow> mRows;
};

class CKorOptionsDlg : public QWidget {
  Q_OBJECT
 public:
  explicit CKorOptionsDlg(CMainFrame* frame, QWidget* parent = nullptr);
  // Reads the settings into the controls (once the frame has its directories).
  void InitDialog();

  // Defaults the frame gives; each also changes its field when its default box is checked.
  void SetDefaultLogName(const std::u16string& name);
  void SetDefaultOutputName(const std::u16string& name);
  void SetDefaultExt(const std::u16string& ext);
  std::u16string DefaultOutputName() const { return mDefaultOutputName; }

  // What the command line sets.
  void ShowPostsDir(const std::u16string& dir);
  void ShowToolpathDir(const std::u16string& dir);
  void ShowOutputDir(const std::u16string& dir);
  void SetOutputExtension(const std::u16string& ext);  // clears the default-extension box
  void SetOutputNameValue(const std::u16string& name);  // clears the default-name box
  void SetCustomLogFile(const std::u16string& name);
  void CheckDefaultLogName();

  void SetRunning(bool running);
  bool DisplayGCode() const { return mDisplayGCode->isChecked(); }
  bool DeleteInputFile() const { return mDeleteInput->isChecked(); }
  bool DefaultOutputNameChecked() const { return mDefaultName->isChecked(); }

  QLineEdit* Field(int32_t id) const;
  QCheckBox* Box(int32_t id) const;

  // The handlers of the boxes, as a click runs them.
  void OnDefaultOutputName();
  void OnDefaultExt();
  void OnLogEnabled();
  void OnDefaultLogName();

  // Trailing backslashes go, unless that would leave nothing.
  static std::u16string TrimDirectory(std::u16string text);

 private:
  QLineEdit* AddBrowseField(class QGridLayout* layout, int row, int32_t id);

  CMainFrame* mFrame;
  std::u16string mDefaultLogName, mDefaultOutputName, mDefaultExt;
  QLineEdit *mPostsDir, *mToolpathDir, *mOutputDir, *mLogName, *mOutputName, *mOutputExt;
  QCheckBox *mDefaultName, *mDefaultExtBox, *mDeleteInput, *mLogEnabled, *mDefaultLogBox, *mDisplayGCode;
};
