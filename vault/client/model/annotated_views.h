#pragma once
// Annotated views: named, saved presentations of a document (a picture of the model, queries of
// the display, annotations by id and a zoom flag). A model keeps its views in one container,
// which also sends the views' change notifications (code 13); applications change them through a
// handler the model hands out (CKorAppModel::CreateViewsHandler). Every change made through the
// handler marks the model changed with the annotated-views bit, so the views are written to the
// document's "AnnViewsDataBlock" block, one line of text per view, at the next save.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/notify/notify_functionality.h"

class CDsPictureStorage;
class CKorAppModel;
class CKorDsQuery;
class IKorPppAnnotation;

class CAnnotatedView {
 public:
  // The display component gives the modes their meaning; they are kept and returned as given.
  enum eQryMode : int32_t {};
  using TQuery = std::pair<std::u16string, eQryMode>;

  CAnnotatedView() = default;
  CAnnotatedView(const CAnnotatedView&) = default;
  CAnnotatedView& operator=(const CAnnotatedView&) = default;
  virtual ~CAnnotatedView() = default;

  // The one-line text form: "<n>~<name>", "<n>~<label>", "<count>~", per query the mode as one
  // character ('0' + mode) and "<n>~<query>", "<count>~", per annotation "<id>~", then "T" or "F"
  // for the zoom flag. Names are read by their counted length, so they may hold any character.
  std::u16string WriteText() const;
  // Reads a line of the text form into the view. A line that does not follow it is refused
  // (false) and leaves the view unchanged; nothing is read past the end of the line.
  bool ReadText(const std::u16string& line);

  std::u16string m_name;   // unique within the container, compared exactly
  std::u16string m_label;  // name of the view's picture in the model
  std::vector<TQuery> m_queries;
  std::vector<int32_t> m_annotations;
  bool m_zoomEnabled = false;
};

class CAnnViewsContainer : public CKorNotifyFunctionality {
 public:
  enum eChangeType : uint32_t {
    eNoChange = 0,
    eViewCreated = 1,
    eViewRemoved = 2,
    eViewRenamed = 3,
    eAnnotationAdded = 4,
    eAnnotationRemoved = 5,
  };
  static constexpr KorObjectNotifivation kNotificationCode = static_cast<KorObjectNotifivation>(13);

  // What the last notification was about; receivers read it while they handle the notification.
  uint32_t GetLastChangeType() const { return m_lastChangeType; }
  // Created: the view; removed: empty; renamed: the new name; annotation: the view.
  const std::u16string& GetChangedViewName() const { return m_changedViewName; }
  // Removed: the view; renamed: the old name.
  const std::u16string& GetSecondViewName() const { return m_secondViewName; }
  uint32_t GetChangedAnnotationId() const { return m_changedAnnotationId; }
  const std::vector<CAnnotatedView>& GetViews() const { return m_views; }

 private:
  friend class CAnnViewsHandler;
  friend class CKorAppModel;

  // Types 1, 2, 4 and 5 take (view name, annotation id); type 3 takes (old name, new name).
  void NotifyChange(eChangeType type, const std::u16string& name, uint32_t annotationId);
  void NotifyRename(const std::u16string& oldName, const std::u16string& newName);

  std::vector<CAnnotatedView> m_views;
  uint32_t m_lastChangeType = eNoChange;
  std::u16string m_changedViewName;
  std::u16string m_secondViewName;
  uint32_t m_changedAnnotationId = 0;
};

// Made on the stack by the model; lives no longer than the model. An invalid (null or empty) or
// unknown view name makes an operation do nothing and answer false, null or empty.
class CAnnViewsHandler {
 public:
  CAnnViewsHandler(CKorAppModel* model, CAnnViewsContainer* container) : m_model(model), m_container(container) {}

  void Subscribe(CKorNotifyFunctionality* receiver);
  void Unsubscribe(CKorNotifyFunctionality* receiver);

  // False for an invalid or taken name, or when the model gives the picture no name.
  bool CreateAnnotatedView(const char16_t* name, CDsPictureStorage* picture, bool zoom);
  // Appends the view a line of the text form holds; a name taken already gets "1", "2", ...
  // appended. Neither notifies nor marks the model changed. False for a refused line.
  bool RestoreAnnotatedView(const char16_t* line);
  // Removes the view with its picture, annotations and queries.
  void RemoveAnnotatedView(const char16_t* name);
  // Keeps the label; false when new is taken.
  bool RenameAnnotatedView(const char16_t* oldName, const char16_t* newName);
  // Removes every view, without notification or change mark.
  void ClearAllViews();
  bool AnnotatedViewExists(const char16_t* name) const;
  void EnumAnnotatedViews(std::vector<std::u16string>& names) const;
  std::u16string GetViewLabel(const char16_t* name) const;
  // The first view whose label is label.
  std::u16string FindViewByPicture(const char16_t* label) const;
  std::u16string FindViewByLabel(const char16_t* label) const;
  CDsPictureStorage* GetPicture(const char16_t* name, bool* zoom) const;
  void EnableZoom(const char16_t* name, bool enable);
  bool IsZoomEnabled(const char16_t* name) const;

  // Query names are unique within a view.
  bool AddQuery(const char16_t* view, const char16_t* query, CAnnotatedView::eQryMode mode);
  bool RemoveQuery(const char16_t* view, const char16_t* query);
  void ClearQueries(const char16_t* view);
  // These two first drop the queries the model's query manager no longer knows.
  void EnumQueries(const char16_t* view, std::vector<CAnnotatedView::TQuery>& queries);
  CKorDsQuery* GetQuery(const char16_t* view, const char16_t* query, CAnnotatedView::eQryMode* mode);

  // Annotation ids are unique within a view.
  bool AddAnnotation(const char16_t* view, int id);
  bool RemoveAnnotation(const char16_t* view, int id);
  void ClearAnnotations(const char16_t* view);
  // These three first drop the ids the model no longer knows.
  void EnumAnnotations(const char16_t* view, std::vector<int>& ids);
  IKorPppAnnotation* GetAnnotation(const char16_t* view, int id);
  // The type names of the view's annotations, each once, in first-seen order.
  void GetAnnoTypeNames(const char16_t* view, std::vector<std::string>& names);

 private:
  static bool IsNameValid(const char16_t* name) { return name && *name; }
  // The first view named exactly name.
  bool FindAnnView(const char16_t* name, size_t& position) const;
  CAnnotatedView* FindView(const char16_t* name);
  const CAnnotatedView* FindView(const char16_t* name) const;
  void MarkChanged();
  void PruneQueries(CAnnotatedView& view);
  void PruneAnnotations(CAnnotatedView& view);

  CKorAppModel* m_model;
  CAnnViewsContainer* m_container;
};
