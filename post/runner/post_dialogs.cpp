#include "post/runner/post_dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <map>

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "post/runner/info_manager.h"
#include "post/runner/main_frame.h"
#include "post/runner/qt_text.h"

using kvo2::FromQ;
using kvo2::ToQ;

namespace {

CKVO2InfoManager& Info() { return CKVO2InfoManager::Instance(); }

struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return win::CompareNoCase(a, b) < 0; }
};

// Copies at most 256 bytes of UTF-8 into a record's text field.
void CopyField(char (&target)[interaction_text_size], const QString& text) {
  std::string bytes = text.toStdString();
  if (bytes.size() > 256) bytes.resize(256);
  std::snprintf(target, sizeof target, "%s", bytes.c_str());
}

}  // namespace

// Available posts.

CKorAvailablePostsDlg::CKorAvailablePostsDlg(CMainFrame* frame, QWidget* parent) : QWidget(parent), mFrame(frame) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mList = new QTreeWidget(this);
  mList->setObjectName("2000");
  mList->setColumnCount(1);
  mList->setHeaderLabels({kvo2::Text(204)});
  mList->setRootIsDecorated(false);
  mList->header()->setStretchLastSection(true);
  layout->addWidget(mList);
  connect(mList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    std::u16string name = FromQ(item->text(0));
    if (!name.empty()) mFrame->LoadPost(name);
  });
}

void CKorAvailablePostsDlg::FillPostList() {
  std::map<std::u16string, bool, NoCaseLess> seen;
  std::u16string pattern = win::JoinPath(Info().GetPostsDir(), u"*.d??");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::u16string file = data.cFileName;
      size_t dot = file.rfind(u'.');
      if (dot == std::u16string::npos) continue;
      std::u16string ext = file.substr(dot);
      if (!win::EqualsNoCase(ext, u".dx2") && !win::EqualsNoCase(ext, u".df2")) continue;
      auto [at, inserted] = seen.emplace(file.substr(0, dot), false);
      if (!inserted) at->second = true;
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  mList->clear();
  for (const auto& [name, both] : seen)
    if (both) mList->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQ(name)}));
}

std::u16string CKorAvailablePostsDlg::GetSelectedPost() const {
  QList<QTreeWidgetItem*> selected = mList->selectedItems();
  return selected.isEmpty() ? std::u16string() : FromQ(selected.front()->text(0));
}

// Current post.

CKorCurrentPostDlg::CKorCurrentPostDlg(CMainFrame* frame, QWidget* parent) : QWidget(parent), mFrame(frame) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  mDescription = new QLabel(this);
  mDescription->setObjectName("1008");
  mDescription->setWordWrap(false);
  layout->addWidget(mDescription);
  mGrid = new QTreeWidget(this);
  mGrid->setObjectName("101");
  mGrid->setColumnCount(2);
  mGrid->setHeaderHidden(true);
  mGrid->setRootIsDecorated(false);
  mGrid->setAlternatingRowColors(true);
  mGrid->setSortingEnabled(false);
  mGrid->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(mGrid, 1);
}

void CKorCurrentPostDlg::ShowPost(const std::string& title, const interaction_item* records,
                                  const std::u16string& postName) {
  std::u16string file = Info().GetInteractionFilePath(postName);
  bool useFile = PathFileExistsW(file.c_str()) != FALSE;
  if (!useFile) mFrame->AppendOutput(kvo2::LoadText(225) + u"\n");
  SetDescription(title.empty() ? kvo2::Text(213) : QString::fromStdString(title));
  FillGrid(records, useFile, postName);
}

void CKorCurrentPostDlg::SetDescription(const QString& text) {
  QStringList parts = text.split(QStringLiteral("\\J"));
  QFontMetrics metrics(mDescription->font());
  mDescription->setFixedHeight(static_cast<int>(parts.size() + 1) * metrics.height());
  mDescription->setText(parts.join(u'\n'));
}

void CKorCurrentPostDlg::FillGrid(const interaction_item* records, bool useFile, const std::u16string& postName) {
  mGrid->clear();
  mRows.clear();
  for (const interaction_item* record = records; record && record->kind != 0; ++record) {
    KVO2GridRow row;
    row.kind = record->kind;
    QString name = QString::fromStdString(record->prompt);
    std::u16string stored;
    if (record->kind == 3) {
      QStringList parts = name.split(u'/');
      row.caption = parts.takeFirst();
      row.choices = parts;
    } else {
      row.caption = name;
    }
    bool fromFile = useFile && Info().ReadInteractionValue(postName, FromQ(row.caption), stored);
    row.item = new QTreeWidgetItem(mGrid, QStringList{row.caption});
    switch (record->kind) {
      case 1: {
        double number = record->number;
        if (fromFile) {
          char16_t* end = nullptr;
          double value = wcstod(stored.c_str(), &end);
          if (end != stored.c_str()) number = value;
        }
        auto* edit = new QLineEdit(QString::number(number, 'g', 15));
        row.editor = edit;
        break;
      }
      case 2: {
        QString text = QString::fromStdString(record->text);
        if (fromFile && !stored.empty()) text = ToQ(stored);
        row.editor = new QLineEdit(text);
        break;
      }
      default: {
        auto* combo = new QComboBox();
        combo->addItems(row.choices);
        int32_t chosen = static_cast<int32_t>(record->number);
        if (fromFile) {
          char16_t* end = nullptr;
          int32_t value = wcstol(stored.c_str(), &end, 10);
          if (end != stored.c_str()) chosen = value;
        }
        combo->setCurrentIndex(chosen >= 1 && chosen <= combo->count() ? chosen - 1 : -1);
        row.editor = combo;
        break;
      }
    }
    mGrid->setItemWidget(row.item, 1, row.editor);
    mRows.push_back(row);
  }
}

std::vector<interaction_item> CKorCurrentPostDlg::ReadGrid() const {
  std::vector<interaction_item> records;
  for (const KVO2GridRow& row : mRows) {
    interaction_item record{};
    if (auto* combo = qobject_cast<QComboBox*>(row.editor)) {
      record.kind = 3;
      CopyField(record.prompt, row.choices.isEmpty() ? row.caption : row.caption + u'/' + row.choices.join(u'/'));
      record.number = combo->currentIndex() + 1;
    } else if (row.kind == 1) {
      record.kind = 1;
      CopyField(record.prompt, row.caption);
      record.number = static_cast<QLineEdit*>(row.editor)->text().toDouble();
    } else {
      record.kind = 2;
      CopyField(record.prompt, row.caption);
      CopyField(record.text, static_cast<QLineEdit*>(row.editor)->text());
    }
    records.push_back(record);
  }
  records.push_back(interaction_item{});
  return records;
}

void CKorCurrentPostDlg::SetRowValue(size_t row, const QString& value) {
  if (row >= mRows.size()) return;
  if (auto* combo = qobject_cast<QComboBox*>(mRows[row].editor))
    combo->setCurrentIndex(combo->findText(value));
  else
    static_cast<QLineEdit*>(mRows[row].editor)->setText(value);
}

QString CKorCurrentPostDlg::RowValue(size_t row) const {
  if (row >= mRows.size()) return {};
  if (auto* combo = qobject_cast<QComboBox*>(mRows[row].editor)) return combo->currentText();
  return static_cast<QLineEdit*>(mRows[row].editor)->text();
}

// Options.

CKorOptionsDlg::CKorOptionsDlg(CMainFrame* frame, QWidget* parent) : QWidget(parent), mFrame(frame) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  mPostsDir = AddBrowseField(layout, 0, 1003);
  mToolpathDir = AddBrowseField(layout, 1, 1004);
  mOutputDir = AddBrowseField(layout, 2, 1005);
  auto box = [this](int32_t id) {
    auto* check = new QCheckBox(kvo2::ControlText(2002, id), this);
    check->setObjectName(QString::number(id));
    return check;
  };
  auto field = [this](int32_t id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    return edit;
  };
  mDefaultName = box(1007);
  mDefaultExtBox = box(1009);
  mOutputName = field(1010);
  mOutputExt = field(1011);
  mLogEnabled = box(1008);
  mDefaultLogBox = box(1012);
  mLogName = field(1013);
  mDisplayGCode = box(1006);
  mDeleteInput = box(1014);
  layout->addWidget(mDefaultName, 3, 0, 1, 2);
  layout->addWidget(mDefaultExtBox, 3, 2, 1, 2);
  layout->addWidget(mOutputName, 4, 0, 1, 2);
  layout->addWidget(mOutputExt, 4, 2, 1, 2);
  layout->addWidget(mLogEnabled, 5, 0, 1, 2);
  layout->addWidget(mDefaultLogBox, 5, 2, 1, 2);
  layout->addWidget(mLogName, 6, 0, 1, 4);
  layout->addWidget(mDisplayGCode, 7, 0, 1, 2);
  layout->addWidget(mDeleteInput, 7, 2, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(8, 1);

  connect(mPostsDir, &QLineEdit::textChanged, this, [this](const QString& text) {
    Info().SetPostsDir(TrimDirectory(FromQ(text)));
    mFrame->PostsDialog()->FillPostList();
  });
  connect(mToolpathDir, &QLineEdit::textChanged, this,
          [](const QString& text) { Info().SetToolpathDir(TrimDirectory(FromQ(text))); });
  connect(mOutputDir, &QLineEdit::textChanged, this, [this](const QString& text) {
    Info().SetOutputDir(TrimDirectory(FromQ(text)));
    mFrame->UpdateDefaultLogName();
  });
  connect(mLogName, &QLineEdit::editingFinished, this,
          [this] { Info().SetLogFileName(TrimDirectory(FromQ(mLogName->text().trimmed()))); });
  connect(mOutputName, &QLineEdit::textChanged, this, [this](const QString& text) {
    Info().SetOutputName(FromQ(text));
    mFrame->UpdateDefaultLogName();
  });
  connect(mOutputExt, &QLineEdit::textChanged, this, [this](const QString& text) {
    Info().SetOutputExt(FromQ(text));
    mFrame->UpdateDefaultLogName();
  });
  connect(mDisplayGCode, &QCheckBox::clicked, this,
          [this](bool checked) { Info().WriteRegDword(u"DisplayGCode", checked ? 1 : 0); });
  connect(mDeleteInput, &QCheckBox::clicked, this,
          [this](bool checked) { Info().WriteRegDword(u"DeleteInputFile", checked ? 1 : 0); });
  connect(mDefaultName, &QCheckBox::clicked, this, [this] { OnDefaultOutputName(); });
  connect(mDefaultExtBox, &QCheckBox::clicked, this, [this] { OnDefaultExt(); });
  connect(mLogEnabled, &QCheckBox::clicked, this, [this] { OnLogEnabled(); });
  connect(mDefaultLogBox, &QCheckBox::clicked, this, [this] { OnDefaultLogName(); });
}

QLineEdit* CKorOptionsDlg::AddBrowseField(QGridLayout* layout, int row, int32_t id) {
  auto* label = new QLabel(kvo2::ControlText(2002, -1), this);
  // The labels are the template's unnamed statics, in order.
  if (const win::DialogTemplate* found = win::FindDialogTemplate(kvo2::ResourceModule(), 2002)) {
    int index = 0;
    for (const win::DialogControl& c : found->controls)
      if (c.id == -1 && index++ == row) label->setText(ToQ(c.text));
  }
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  auto* browse = new QToolButton(this);
  browse->setText(QStringLiteral("..."));
  connect(browse, &QToolButton::clicked, this, [this, edit] {
    QString chosen = QFileDialog::getExistingDirectory(this, QString(), edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);
  });
  layout->addWidget(label, row, 0);
  layout->addWidget(edit, row, 1, 1, 2);
  layout->addWidget(browse, row, 3);
  return edit;
}

void CKorOptionsDlg::InitDialog() {
  auto shown = [](std::u16string dir) {
    if (!dir.empty() && dir.back() == u':') dir += u'\\';
    return ToQ(dir);
  };
  mPostsDir->setText(shown(Info().GetPostsDir()));
  mToolpathDir->setText(shown(Info().GetToolpathDir()));
  mOutputDir->setText(shown(Info().GetOutputDir()));
  DWORD value = 0;
  mDisplayGCode->setChecked(Info().ReadRegDword(u"DisplayGCode", value) && value != 0);
  value = 0;
  mDeleteInput->setChecked(Info().ReadRegDword(u"DeleteInputFile", value) && value != 0);
  mDefaultName->setChecked(true);
  OnDefaultOutputName();
  mDefaultExtBox->setChecked(true);
  OnDefaultExt();
  value = 0;
  mLogEnabled->setChecked(Info().ReadRegDword(u"LogFileEnabled", value) && value != 0);
  Info().SetLogEnabled(mLogEnabled->isChecked());
  mDefaultLogBox->setEnabled(mLogEnabled->isChecked());
  mLogName->setEnabled(mLogEnabled->isChecked() && !mDefaultLogBox->isChecked());
  mDefaultLogBox->setChecked(true);
  OnDefaultLogName();
}

std::u16string CKorOptionsDlg::TrimDirectory(std::u16string text) {
  while (text.size() > 1 && text.back() == u'\\') text.pop_back();
  return text;
}

void CKorOptionsDlg::OnDefaultOutputName() {
  bool checked = mDefaultName->isChecked();
  mOutputName->setEnabled(!checked);
  if (checked) mOutputName->setText(ToQ(mDefaultOutputName));
  Info().SetOutputName(FromQ(mOutputName->text()));
  mFrame->UpdateDefaultLogName();
}

void CKorOptionsDlg::OnDefaultExt() {
  bool checked = mDefaultExtBox->isChecked();
  mOutputExt->setEnabled(!checked);
  if (checked) mOutputExt->setText(ToQ(mDefaultExt));
  Info().SetOutputExt(FromQ(mOutputExt->text()));
  mFrame->UpdateDefaultLogName();
}

void CKorOptionsDlg::OnLogEnabled() {
  bool checked = mLogEnabled->isChecked();
  Info().WriteRegDword(u"LogFileEnabled", checked ? 1 : 0);
  Info().SetLogEnabled(checked);
  mDefaultLogBox->setEnabled(checked);
  mLogName->setEnabled(checked && !mDefaultLogBox->isChecked());
}

void CKorOptionsDlg::OnDefaultLogName() {
  bool checked = mDefaultLogBox->isChecked();
  mLogName->setEnabled(mLogEnabled->isChecked() && !checked);
  if (checked) mLogName->setText(ToQ(mDefaultLogName));
  Info().SetLogFileName(FromQ(mLogName->text().trimmed()));
}

void CKorOptionsDlg::SetDefaultLogName(const std::u16string& name) {
  mDefaultLogName = name;
  if (mDefaultLogBox->isChecked()) OnDefaultLogName();
}

void CKorOptionsDlg::SetDefaultOutputName(const std::u16string& name) {
  mDefaultOutputName = name;
  if (mDefaultName->isChecked()) OnDefaultOutputName();
}

void CKorOptionsDlg::SetDefaultExt(const std::u16string& ext) {
  mDefaultExt = ext;
  if (mDefaultExtBox->isChecked()) OnDefaultExt();
}

void CKorOptionsDlg::ShowPostsDir(const std::u16string& dir) { mPostsDir->setText(ToQ(dir)); }
void CKorOptionsDlg::ShowToolpathDir(const std::u16string& dir) { mToolpathDir->setText(ToQ(dir)); }
void CKorOptionsDlg::ShowOutputDir(const std::u16string& dir) { mOutputDir->setText(ToQ(dir)); }

void CKorOptionsDlg::SetOutputExtension(const std::u16string& ext) {
  mDefaultExtBox->setChecked(false);
  OnDefaultExt();
  mOutputExt->setText(ToQ(ext));
}

void CKorOptionsDlg::SetOutputNameValue(const std::u16string& name) {
  mDefaultName->setChecked(false);
  OnDefaultOutputName();
  mOutputName->setText(ToQ(name));
}

void CKorOptionsDlg::SetCustomLogFile(const std::u16string& name) {
  mLogEnabled->setChecked(true);
  OnLogEnabled();
  mDefaultLogBox->setChecked(false);
  OnDefaultLogName();
  mLogName->setText(ToQ(name));
  Info().SetLogFileName(name);
}

void CKorOptionsDlg::CheckDefaultLogName() {
  mDefaultLogBox->setChecked(true);
  OnDefaultLogName();
}

void CKorOptionsDlg::SetRunning(bool running) {
  for (QWidget* widget : {static_cast<QWidget*>(mPostsDir), static_cast<QWidget*>(mToolpathDir),
                          static_cast<QWidget*>(mOutputDir), static_cast<QWidget*>(mDisplayGCode)})
    widget->setEnabled(!running);
}

QLineEdit* CKorOptionsDlg::Field(int32_t id) const {
  switch (id) {
    case 1003: return mPostsDir;
    case 1004: return mToolpathDir;
    case 1005: return mOutputDir;
    case 1010: return mOutputName;
    case 1011: return mOutputExt;
    case 1013: return mLogName;
    default: return nullptr;
  }
}

QCheckBox* CKorOptionsDlg::Box(int32_t id) const {
  switch (id) {
    case 1006: return mDisplayGCode;
    case 1007: return mDefaultName;
    case 1008: return mLogEnabled;
    case 1009: return mDefaultExtBox;
    case 1012: return mDefaultLogBox;
    case 1014: return mDeleteInput;
    default: return nullptr;
  }
}
