#include "vault/client/model/annotated_views.h"

#include <algorithm>

#include "foundation/config/log_file.h"
#include "suitelibs/linkage/ppp_annotation.h"
#include "suitelibs/viewport/query_manager.h"
#include "platform/win/text.h"
#include "vault/client/blocks/text_data_block.h"
#include "vault/client/model/app_model.h"

namespace {

// Reads the fields of one line of the text form; every read fails at the end of the line.
class CViewLineReader {
 public:
  explicit CViewLineReader(const std::u16string& line) : m_line(line) {}

  // Decimal digits with an optional '-', ended by '~'.
  bool Number(int64_t& value) {
    const size_t start = m_pos;
    bool negative = false;
    if (m_pos < m_line.size() && m_line[m_pos] == u'-') {
      negative = true;
      ++m_pos;
    }
    int64_t result = 0;
    size_t digits = 0;
    for (; m_pos < m_line.size() && m_line[m_pos] >= u'0' && m_line[m_pos] <= u'9'; ++m_pos, ++digits) {
      result = result * 10 + (m_line[m_pos] - u'0');
      if (result > INT32_MAX + int64_t{1}) return false;
    }
    if (digits == 0 || m_pos >= m_line.size() || m_line[m_pos] != u'~') {
      m_pos = start;
      return false;
    }
    ++m_pos;
    value = negative ? -result : result;
    return value >= INT32_MIN && value <= INT32_MAX;
  }
  // A non-negative count or length.
  bool Count(size_t& count) {
    int64_t value = 0;
    if (!Number(value) || value < 0) return false;
    count = static_cast<size_t>(value);
    return true;
  }
  // "<length>~" and that many characters.
  bool Text(std::u16string& text) {
    size_t length = 0;
    if (!Count(length) || length > m_line.size() - m_pos) return false;
    text = m_line.substr(m_pos, length);
    m_pos += length;
    return true;
  }
  bool Char(char16_t& c) {
    if (m_pos >= m_line.size()) return false;
    c = m_line[m_pos++];
    return true;
  }
  bool AtEnd() const { return m_pos == m_line.size(); }

 private:
  const std::u16string& m_line;
  size_t m_pos = 0;
};

void AppendText(std::u16string& line, const std::u16string& text) {
  line += win::Format(u"%u~", static_cast<unsigned>(text.size()));
  line += text;
}

}  // namespace

// --- One view ---

std::u16string CAnnotatedView::WriteText() const {
  std::u16string line;
  AppendText(line, m_name);
  AppendText(line, m_label);
  line += win::Format(u"%u~", static_cast<unsigned>(m_queries.size()));
  for (const auto& [query, mode] : m_queries) {
    line += static_cast<char16_t>(u'0' + mode);
    AppendText(line, query);
  }
  line += win::Format(u"%u~", static_cast<unsigned>(m_annotations.size()));
  for (int32_t id : m_annotations) line += win::Format(u"%d~", id);
  line += m_zoomEnabled ? u'T' : u'F';
  return line;
}

bool CAnnotatedView::ReadText(const std::u16string& line) {
  CViewLineReader reader(line);
  CAnnotatedView view;
  size_t count = 0;
  if (!reader.Text(view.m_name) || !reader.Text(view.m_label) || !reader.Count(count)) return false;
  for (size_t i = 0; i < count; ++i) {
    char16_t mode = 0;
    std::u16string query;
    if (!reader.Char(mode) || !reader.Text(query)) return false;
    view.m_queries.emplace_back(std::move(query), static_cast<eQryMode>(static_cast<int32_t>(mode) - u'0'));
  }
  if (!reader.Count(count)) return false;
  for (size_t i = 0; i < count; ++i) {
    int64_t id = 0;
    if (!reader.Number(id)) return false;
    view.m_annotations.push_back(static_cast<int32_t>(id));
  }
  char16_t zoom = 0;
  if (!reader.Char(zoom) || (zoom != u'T' && zoom != u'F') || !reader.AtEnd()) return false;
  view.m_zoomEnabled = zoom == u'T';
  *this = std::move(view);
  return true;
}

// --- Container ---

void CAnnViewsContainer::NotifyChange(eChangeType type, const std::u16string& name, uint32_t annotationId) {
  switch (type) {
    case eViewCreated:
      m_changedViewName = name;
      m_secondViewName.clear();
      break;
    case eViewRemoved:
      m_secondViewName = name;
      m_changedViewName.clear();
      break;
    default:
      m_changedViewName = name;
      m_changedAnnotationId = annotationId;
      break;
  }
  m_lastChangeType = type;
  Notify(kNotificationCode);
}

void CAnnViewsContainer::NotifyRename(const std::u16string& oldName, const std::u16string& newName) {
  m_changedViewName = newName;
  m_secondViewName = oldName;
  m_lastChangeType = eViewRenamed;
  Notify(kNotificationCode);
}

// --- Handler ---

void CAnnViewsHandler::Subscribe(CKorNotifyFunctionality* receiver) {
  m_container->Register(CAnnViewsContainer::kNotificationCode, receiver);
}

void CAnnViewsHandler::Unsubscribe(CKorNotifyFunctionality* receiver) {
  m_container->UnRegister(CAnnViewsContainer::kNotificationCode, receiver);
}

bool CAnnViewsHandler::FindAnnView(const char16_t* name, size_t& position) const {
  if (!IsNameValid(name)) return false;
  const auto& views = m_container->m_views;
  const auto it = std::find_if(views.begin(), views.end(), [name](const CAnnotatedView& v) { return v.m_name == name; });
  if (it == views.end()) return false;
  position = static_cast<size_t>(it - views.begin());
  return true;
}

CAnnotatedView* CAnnViewsHandler::FindView(const char16_t* name) {
  size_t position = 0;
  return FindAnnView(name, position) ? &m_container->m_views[position] : nullptr;
}

const CAnnotatedView* CAnnViewsHandler::FindView(const char16_t* name) const {
  size_t position = 0;
  return FindAnnView(name, position) ? &m_container->m_views[position] : nullptr;
}

void CAnnViewsHandler::MarkChanged() { m_model->SetModelChange(CKorAppModel::eAnnViewsChanged, true); }

bool CAnnViewsHandler::CreateAnnotatedView(const char16_t* name, CDsPictureStorage* picture, bool zoom) {
  if (!IsNameValid(name) || FindView(name)) return false;
  std::u16string label = m_model->CheckAndNamePicture(picture);
  if (label.empty()) return false;
  CAnnotatedView view;
  view.m_name = name;
  view.m_label = std::move(label);
  view.m_zoomEnabled = zoom;
  m_container->m_views.push_back(std::move(view));
  m_container->NotifyChange(CAnnViewsContainer::eViewCreated, name, 0);
  MarkChanged();
  return true;
}

bool CAnnViewsHandler::RestoreAnnotatedView(const char16_t* line) {
  CAnnotatedView view;
  if (!line || !view.ReadText(line) || view.m_name.empty()) return false;
  if (FindView(view.m_name.c_str())) {
    const std::u16string base = view.m_name;
    for (int suffix = 1;; ++suffix) {
      view.m_name = base + win::Format(u"%d", suffix);
      if (!FindView(view.m_name.c_str())) break;
    }
  }
  m_container->m_views.push_back(std::move(view));
  return true;
}

void CAnnViewsHandler::RemoveAnnotatedView(const char16_t* name) {
  size_t position = 0;
  if (!FindAnnView(name, position)) return;
  // A copy: the model's calls may reach the container again.
  const CAnnotatedView view = m_container->m_views[position];
  m_model->RemovePicture(view.m_label);
  for (int32_t id : view.m_annotations) m_model->RemoveAnnotaion(id);
  if (CKorDsQueryManager* queries = m_model->GetAppQuery())
    for (const auto& query : view.m_queries) queries->DeleteQuery(query.first, true);
  if (FindAnnView(view.m_name.c_str(), position))
    m_container->m_views.erase(m_container->m_views.begin() + static_cast<std::ptrdiff_t>(position));
  m_container->NotifyChange(CAnnViewsContainer::eViewRemoved, view.m_name, 0);
  MarkChanged();
}

bool CAnnViewsHandler::RenameAnnotatedView(const char16_t* oldName, const char16_t* newName) {
  if (!IsNameValid(oldName) || !IsNameValid(newName) || FindView(newName)) return false;
  CAnnotatedView* view = FindView(oldName);
  if (!view) return false;
  const std::u16string previous = view->m_name;
  view->m_name = newName;
  m_container->NotifyRename(previous, newName);
  MarkChanged();
  return true;
}

void CAnnViewsHandler::ClearAllViews() { m_container->m_views.clear(); }

bool CAnnViewsHandler::AnnotatedViewExists(const char16_t* name) const { return FindView(name) != nullptr; }

void CAnnViewsHandler::EnumAnnotatedViews(std::vector<std::u16string>& names) const {
  names.clear();
  for (const CAnnotatedView& view : m_container->m_views) names.push_back(view.m_name);
}

std::u16string CAnnViewsHandler::GetViewLabel(const char16_t* name) const {
  const CAnnotatedView* view = FindView(name);
  return view ? view->m_label : std::u16string();
}

std::u16string CAnnViewsHandler::FindViewByPicture(const char16_t* label) const {
  if (!label) return {};
  for (const CAnnotatedView& view : m_container->m_views)
    if (view.m_label == label) return view.m_name;
  return {};
}

std::u16string CAnnViewsHandler::FindViewByLabel(const char16_t* label) const { return FindViewByPicture(label); }

CDsPictureStorage* CAnnViewsHandler::GetPicture(const char16_t* name, bool* zoom) const {
  const CAnnotatedView* view = FindView(name);
  if (!view) return nullptr;
  if (zoom) *zoom = view->m_zoomEnabled;
  return m_model->GetPictureStorage(view->m_label.c_str());
}

void CAnnViewsHandler::EnableZoom(const char16_t* name, bool enable) {
  if (CAnnotatedView* view = FindView(name)) {
    view->m_zoomEnabled = enable;
    MarkChanged();
  }
}

bool CAnnViewsHandler::IsZoomEnabled(const char16_t* name) const {
  const CAnnotatedView* view = FindView(name);
  return view && view->m_zoomEnabled;
}

// --- Queries ---

namespace {

auto FindQuery(std::vector<CAnnotatedView::TQuery>& queries, const char16_t* name) {
  return std::find_if(queries.begin(), queries.end(), [name](const CAnnotatedView::TQuery& q) { return q.first == name; });
}

}  // namespace

bool CAnnViewsHandler::AddQuery(const char16_t* view, const char16_t* query, CAnnotatedView::eQryMode mode) {
  CAnnotatedView* found = FindView(view);
  if (!found || !query || FindQuery(found->m_queries, query) != found->m_queries.end()) return false;
  found->m_queries.emplace_back(query, mode);
  MarkChanged();
  return true;
}

bool CAnnViewsHandler::RemoveQuery(const char16_t* view, const char16_t* query) {
  CAnnotatedView* found = FindView(view);
  if (!found || !query) return false;
  const auto it = FindQuery(found->m_queries, query);
  if (it == found->m_queries.end()) return false;
  found->m_queries.erase(it);
  MarkChanged();
  return true;
}

void CAnnViewsHandler::ClearQueries(const char16_t* view) {
  if (CAnnotatedView* found = FindView(view)) {
    found->m_queries.clear();
    MarkChanged();
  }
}

void CAnnViewsHandler::PruneQueries(CAnnotatedView& view) {
  CKorDsQueryManager* manager = m_model->GetAppQuery();
  const size_t before = view.m_queries.size();
  std::erase_if(view.m_queries, [manager](const CAnnotatedView::TQuery& query) {
    return !manager || (!manager->GetQuery(query.first) && !manager->GetSpecialQuery(query.first));
  });
  if (view.m_queries.size() != before) MarkChanged();
}

void CAnnViewsHandler::EnumQueries(const char16_t* view, std::vector<CAnnotatedView::TQuery>& queries) {
  queries.clear();
  CAnnotatedView* found = FindView(view);
  if (!found) return;
  PruneQueries(*found);
  queries = found->m_queries;
}

CKorDsQuery* CAnnViewsHandler::GetQuery(const char16_t* view, const char16_t* query, CAnnotatedView::eQryMode* mode) {
  CAnnotatedView* found = FindView(view);
  if (!found) return nullptr;
  PruneQueries(*found);
  CKorDsQueryManager* manager = m_model->GetAppQuery();
  if (!manager || !query) return nullptr;
  const auto it = FindQuery(found->m_queries, query);
  if (it == found->m_queries.end()) return nullptr;
  if (mode) *mode = it->second;
  return manager->GetQuery(query);
}

// --- Annotations ---

bool CAnnViewsHandler::AddAnnotation(const char16_t* view, int id) {
  CAnnotatedView* found = FindView(view);
  if (!found || std::find(found->m_annotations.begin(), found->m_annotations.end(), id) != found->m_annotations.end())
    return false;
  found->m_annotations.push_back(id);
  m_container->NotifyChange(CAnnViewsContainer::eAnnotationAdded, found->m_name, static_cast<uint32_t>(id));
  MarkChanged();
  return true;
}

bool CAnnViewsHandler::RemoveAnnotation(const char16_t* view, int id) {
  CAnnotatedView* found = FindView(view);
  if (!found) return false;
  const auto it = std::find(found->m_annotations.begin(), found->m_annotations.end(), id);
  if (it == found->m_annotations.end()) return false;
  found->m_annotations.erase(it);
  m_container->NotifyChange(CAnnViewsContainer::eAnnotationRemoved, found->m_name, static_cast<uint32_t>(id));
  MarkChanged();
  return true;
}

void CAnnViewsHandler::ClearAnnotations(const char16_t* view) {
  if (CAnnotatedView* found = FindView(view)) {
    found->m_annotations.clear();
    MarkChanged();
  }
}

void CAnnViewsHandler::PruneAnnotations(CAnnotatedView& view) {
  const size_t before = view.m_annotations.size();
  std::erase_if(view.m_annotations, [this](int32_t id) { return !m_model->IsValidAnnotation(id); });
  if (view.m_annotations.size() != before) MarkChanged();
}

void CAnnViewsHandler::EnumAnnotations(const char16_t* view, std::vector<int>& ids) {
  ids.clear();
  CAnnotatedView* found = FindView(view);
  if (!found) return;
  PruneAnnotations(*found);
  ids.assign(found->m_annotations.begin(), found->m_annotations.end());
}

IKorPppAnnotation* CAnnViewsHandler::GetAnnotation(const char16_t* view, int id) {
  CAnnotatedView* found = FindView(view);
  if (!found) return nullptr;
  PruneAnnotations(*found);
  if (std::find(found->m_annotations.begin(), found->m_annotations.end(), id) == found->m_annotations.end())
    return nullptr;
  return m_model->GetPppAnnotation(id);
}

void CAnnViewsHandler::GetAnnoTypeNames(const char16_t* view, std::vector<std::string>& names) {
  names.clear();
  CAnnotatedView* found = FindView(view);
  if (!found) return;
  PruneAnnotations(*found);
  for (int32_t id : found->m_annotations) {
    const IKorPppAnnotation* annotation = m_model->GetPppAnnotation(id);
    if (!annotation) continue;
    std::string type = annotation->GetTypeName();
    if (std::find(names.begin(), names.end(), type) == names.end()) names.push_back(std::move(type));
  }
}

// --- The model's views ---

CAnnViewsHandler CKorAppModel::CreateViewsHandler() { return CAnnViewsHandler(this, &m_annViews); }

void CKorAppModel::ChargeAV(CKorTextDataBlock* block) {
  if (!block) return;
  CAnnViewsHandler handler = CreateViewsHandler();
  std::u16string line;
  for (int position = 0; block->GetString(position, line) != -1;) {
    if (!handler.RestoreAnnotatedView(line.c_str()))
      CKorLogFile().Update(CKorLogFile::eError,
                           (u"ERROR: annotated view not restored from line: " + line).c_str(), 3, __FILE__, __LINE__);
  }
}

void CKorAppModel::ConvertPictureToAV(const char16_t* name) {
  CAnnotatedView view;
  view.m_name = name ? name : u"";
  view.m_label = view.m_name;
  m_annViews.m_views.push_back(std::move(view));
  m_annViews.NotifyChange(CAnnViewsContainer::eViewCreated, m_annViews.m_views.back().m_name, 0);
  SetModelChange(eAnnViewsChanged, false);
}

void CKorAppModel::DischargeAV(CKorTextDataBlock* block) {
  if (!block) return;
  for (const CAnnotatedView& view : m_annViews.GetViews()) block->PutString(view.WriteText());
}
