// Annotated views of a model: their one-line text form, the handler's operations with their
// notifications and change marks, and the pruning of queries and annotations the model no longer
// knows.

#include "vault/client/model/annotated_views.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "suitelibs/linkage/ppp_annotation.h"
#include "suitelibs/viewport/query_manager.h"
#include "platform/win/text.h"
#include "vault/client/model/app_model.h"
#include "vault/client/tests/blocks_test_env.h"
#include "vault/client/tests/model_test_env.h"

namespace {

using Names = std::vector<std::u16string>;
using Mode = CAnnotatedView::eQryMode;

class TypedAnnotation : public IKorPppAnnotation {
 public:
  explicit TypedAnnotation(std::string type) : m_type(std::move(type)) {}
  std::string GetTypeName() const override { return m_type; }

 private:
  std::string m_type;
};

// Names pictures "P<n>" unless told to refuse; records what the views ask of it.
class ViewsModel : public blocktest::TestModel {
 public:
  std::u16string CheckAndNamePicture(CDsPictureStorage*) override {
    return refusePictures ? std::u16string() : u"P" + win::Format(u"%d", ++pictures);
  }
  CDsPictureStorage* GetPictureStorage(const char16_t* name) override {
    asked.push_back(u"picture " + std::u16string(name));
    return nullptr;
  }
  void RemovePicture(const std::u16string& name) override { asked.push_back(u"remove picture " + name); }
  void RemoveAnnotaion(int id) override { asked.push_back(u"remove annotation " + win::Format(u"%d", id)); }
  bool IsValidAnnotation(int id) override { return annotations.count(id) != 0; }
  IKorPppAnnotation* GetPppAnnotation(int id) override {
    auto it = annotations.find(id);
    return it == annotations.end() ? nullptr : &it->second;
  }

  using CKorAppModel::ConvertPictureToAV;

  bool refusePictures = false;
  int pictures = 0;
  Names asked;
  std::map<int, TypedAnnotation> annotations;
};

// What the container said in each notification, read while it was delivered.
class ViewsListener : public CKorNotifyFunctionality {
 public:
  void OnNotify(CKorNotification*, CKorNotifyFunctionality* sender) override {
    auto* views = dynamic_cast<CAnnViewsContainer*>(sender);
    ASSERT_NE(views, nullptr);
    heard.push_back(win::Format(u"%u %s|%s|%u", views->GetLastChangeType(), views->GetChangedViewName().c_str(),
                                views->GetSecondViewName().c_str(), views->GetChangedAnnotationId()));
  }
  Names heard;
};

class AnnotatedViews : public blocktest::BlockEnv {
 protected:
  void SetUp() override {
    BlockEnv::SetUp();
    model = std::make_unique<ViewsModel>();
    handler = std::make_unique<CAnnViewsHandler>(model->CreateViewsHandler());
    handler->Subscribe(&listener);
  }
  void TearDown() override {
    handler->Unsubscribe(&listener);
    handler.reset();
    model.reset();
    BlockEnv::TearDown();
  }
  Names Views() const {
    Names names;
    handler->EnumAnnotatedViews(names);
    return names;
  }
  bool Changed() const { return model->IsAVChanged(); }
  void Unchange() { CKorAppModelTestAccess::ClearChanges(*model); }

  std::unique_ptr<ViewsModel> model;
  std::unique_ptr<CAnnViewsHandler> handler;
  ViewsListener listener;
};

TEST(AnnotatedViewText, ViewsWriteOneLineAndReadItBack) {
  const auto view = [](std::u16string name, std::u16string label, std::vector<CAnnotatedView::TQuery> queries,
                       std::vector<int32_t> annotations, bool zoom) {
    CAnnotatedView v;
    v.m_name = std::move(name);
    v.m_label = std::move(label);
    v.m_queries = std::move(queries);
    v.m_annotations = std::move(annotations);
    v.m_zoomEnabled = zoom;
    return v;
  };
  const struct {
    CAnnotatedView view;
    std::u16string line;
  } cases[] = {
      {view(u"V1", u"P1", {}, {}, false), u"2~V12~P10~0~F"},
      {view(u"V1", u"P1", {{u"Q", Mode(2)}}, {5, 7}, true), u"2~V12~P11~21~Q2~5~7~T"},
      // Counted names may hold the separator and digits; ids may be negative.
      {view(u"a~3~b", u"", {{u"", Mode(0)}, {u"x~", Mode(9)}}, {-4}, true), u"5~a~3~b0~2~00~92~x~1~-4~T"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.view.WriteText(), c.line);
    CAnnotatedView read;
    ASSERT_TRUE(read.ReadText(c.line)) << win::ToUtf8(c.line);
    EXPECT_EQ(read.WriteText(), c.line);
    EXPECT_EQ(read.m_queries, c.view.m_queries);
    EXPECT_EQ(read.m_annotations, c.view.m_annotations);
  }
}

TEST(AnnotatedViewText, LinesOutOfFormAreRefusedAndChangeNothing) {
  for (const char16_t* line : {u"", u"2~V1", u"9~V12~P10~0~F", u"2~V12~P1", u"2~V12~P10~0~", u"2~V12~P10~0~X",
                               u"2~V12~P10~0~FF", u"2~V12~P11~", u"2~V12~P11~2", u"2~V12~P10~1~5F", u"2~V12~P10~2~5~F",
                               u"x~V12~P10~0~F", u"-2~V12~P10~0~F", u"2V12~P10~0~F", u"2~V12~P10~1~99999999999~F"}) {
    CAnnotatedView view;
    view.m_name = u"kept";
    EXPECT_FALSE(view.ReadText(line)) << win::ToUtf8(line);
    EXPECT_EQ(view.m_name, u"kept");
  }
}

TEST_F(AnnotatedViews, RestoredNamesAreMadeUniqueAndRefusedLinesAddNothing) {
  EXPECT_FALSE(handler->RestoreAnnotatedView(u"0~2~P10~0~F"));
  EXPECT_FALSE(handler->RestoreAnnotatedView(u"2~V1"));
  EXPECT_FALSE(handler->RestoreAnnotatedView(nullptr));
  EXPECT_TRUE(Views().empty());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(handler->RestoreAnnotatedView(u"1~V2~P10~0~F"));
  EXPECT_EQ(Views(), (Names{u"V", u"V1", u"V2"}));
  // The first free suffix counts, not the number of views named alike.
  ASSERT_TRUE(handler->RenameAnnotatedView(u"V1", u"W"));
  EXPECT_TRUE(handler->RestoreAnnotatedView(u"1~V2~P20~0~T"));
  EXPECT_EQ(Views(), (Names{u"V", u"W", u"V2", u"V1"}));
  EXPECT_EQ(handler->GetViewLabel(u"V1"), u"P2");
  EXPECT_TRUE(handler->IsZoomEnabled(u"V1"));
  // Restoring neither notifies nor marks the model; renaming does.
  EXPECT_EQ(listener.heard, Names{u"3 W|V1|0"});
}

TEST_F(AnnotatedViews, CreateRenameAndRemoveNotifyAndMarkTheModel) {
  model->refusePictures = true;
  EXPECT_FALSE(handler->CreateAnnotatedView(u"V", nullptr, false));
  EXPECT_TRUE(Views().empty());
  EXPECT_FALSE(Changed());
  model->refusePictures = false;
  EXPECT_FALSE(handler->CreateAnnotatedView(u"", nullptr, false));
  EXPECT_FALSE(handler->CreateAnnotatedView(nullptr, nullptr, false));
  EXPECT_TRUE(listener.heard.empty());

  ASSERT_TRUE(handler->CreateAnnotatedView(u"A", nullptr, true));
  ASSERT_TRUE(handler->CreateAnnotatedView(u"B", nullptr, false));
  EXPECT_FALSE(handler->CreateAnnotatedView(u"A", nullptr, false));
  EXPECT_TRUE(Changed());
  EXPECT_EQ(handler->GetViewLabel(u"A"), u"P1");
  EXPECT_EQ(handler->FindViewByPicture(u"P2"), u"B");
  EXPECT_EQ(handler->FindViewByLabel(u"P9"), u"");

  Unchange();
  EXPECT_FALSE(handler->RenameAnnotatedView(u"A", u"B"));
  EXPECT_FALSE(handler->RenameAnnotatedView(u"Z", u"C"));
  EXPECT_FALSE(Changed());
  EXPECT_EQ(Views(), (Names{u"A", u"B"}));
  ASSERT_TRUE(handler->RenameAnnotatedView(u"A", u"C"));
  EXPECT_EQ(handler->GetViewLabel(u"C"), u"P1");
  EXPECT_TRUE(Changed());

  bool zoom = false;
  EXPECT_EQ(handler->GetPicture(u"C", &zoom), nullptr);
  EXPECT_TRUE(zoom);
  handler->EnableZoom(u"C", false);
  EXPECT_FALSE(handler->IsZoomEnabled(u"C"));

  // An unknown view costs the model nothing.
  model->asked.clear();
  handler->RemoveAnnotatedView(u"nothing");
  EXPECT_TRUE(model->asked.empty());

  CKorDsQueryManager queries;
  queries.CreateQuery(u"Q1");
  queries.CreateQuery(u"Q2");
  model->SetAppQuery(&queries);
  model->annotations.emplace(5, TypedAnnotation("note"));
  ASSERT_TRUE(handler->AddQuery(u"C", u"Q1", Mode(1)));
  ASSERT_TRUE(handler->AddAnnotation(u"C", 5));
  handler->RemoveAnnotatedView(u"C");
  EXPECT_EQ(model->asked, (Names{u"remove picture P1", u"remove annotation 5"}));
  EXPECT_EQ(queries.GetQuery(u"Q1"), nullptr);
  EXPECT_NE(queries.GetQuery(u"Q2"), nullptr);
  EXPECT_EQ(Views(), Names{u"B"});
  model->SetAppQuery(nullptr);

  EXPECT_EQ(listener.heard, (Names{u"1 A||0", u"1 B||0", u"3 C|A|0", u"4 C|A|5", u"2 |C|5"}));
  Unchange();
  handler->ClearAllViews();
  EXPECT_TRUE(Views().empty());
  EXPECT_FALSE(Changed());
  EXPECT_EQ(listener.heard.size(), 5u);
}

TEST_F(AnnotatedViews, QueriesTheManagerNoLongerKnowsAreDropped) {
  ASSERT_TRUE(handler->CreateAnnotatedView(u"V", nullptr, false));
  ASSERT_TRUE(handler->AddQuery(u"V", u"Q", Mode(2)));
  EXPECT_FALSE(handler->AddQuery(u"V", u"Q", Mode(5)));
  EXPECT_FALSE(handler->AddQuery(u"none", u"Q", Mode(5)));
  ASSERT_TRUE(handler->AddQuery(u"V", u"Special", Mode(3)));
  ASSERT_TRUE(handler->AddQuery(u"V", u"Gone", Mode(4)));

  CKorDsQueryManager queries;
  CKorDsQuery* q = queries.CreateQuery(u"Q");
  queries.CreateSpecialQuery(u"Special");
  model->SetAppQuery(&queries);
  Unchange();
  std::vector<CAnnotatedView::TQuery> listed;
  handler->EnumQueries(u"V", listed);
  EXPECT_EQ(listed, (std::vector<CAnnotatedView::TQuery>{{u"Q", Mode(2)}, {u"Special", Mode(3)}}));
  EXPECT_TRUE(Changed());

  Mode mode = Mode(0);
  EXPECT_EQ(handler->GetQuery(u"V", u"Q", &mode), q);
  EXPECT_EQ(mode, Mode(2));
  EXPECT_EQ(handler->GetQuery(u"V", u"Gone", &mode), nullptr);
  EXPECT_TRUE(handler->RemoveQuery(u"V", u"Special"));
  EXPECT_FALSE(handler->RemoveQuery(u"V", u"Special"));

  // Without a query manager every query goes.
  model->SetAppQuery(nullptr);
  handler->EnumQueries(u"V", listed);
  EXPECT_TRUE(listed.empty());
  model->SetAppQuery(&queries);
  handler->EnumQueries(u"V", listed);
  EXPECT_TRUE(listed.empty());
  model->SetAppQuery(nullptr);
}

TEST_F(AnnotatedViews, AnnotationsAreUniqueAndInvalidOnesAreDropped) {
  ASSERT_TRUE(handler->CreateAnnotatedView(u"V", nullptr, false));
  model->annotations.emplace(1, TypedAnnotation("note"));
  model->annotations.emplace(2, TypedAnnotation("weld"));
  model->annotations.emplace(3, TypedAnnotation("note"));
  for (int id : {3, 1, 2, 4}) EXPECT_TRUE(handler->AddAnnotation(u"V", id));
  EXPECT_FALSE(handler->AddAnnotation(u"V", 1));

  std::vector<std::string> types;
  handler->GetAnnoTypeNames(u"V", types);
  EXPECT_EQ(types, (std::vector<std::string>{"note", "weld"}));
  std::vector<int> ids;
  handler->EnumAnnotations(u"V", ids);
  EXPECT_EQ(ids, (std::vector<int>{3, 1, 2}));

  EXPECT_EQ(handler->GetAnnotation(u"V", 2), &model->annotations.at(2));
  model->annotations.erase(2);
  EXPECT_EQ(handler->GetAnnotation(u"V", 2), nullptr);
  EXPECT_TRUE(handler->RemoveAnnotation(u"V", 3));
  EXPECT_FALSE(handler->RemoveAnnotation(u"V", 3));
  handler->ClearAnnotations(u"V");
  handler->EnumAnnotations(u"V", ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(listener.heard, (Names{u"1 V||0", u"4 V||3", u"4 V||1", u"4 V||2", u"4 V||4", u"5 V||3"}));
}

}  // namespace

// Older documents kept bare pictures; each becomes a view named and labelled like the picture.
TEST_F(AnnotatedViews, APictureBecomesAViewOfItsOwnName) {
  ASSERT_TRUE(handler->CreateAnnotatedView(u"A", nullptr, true));
  Unchange();
  model->ConvertPictureToAV(u"Front");
  EXPECT_EQ(Views(), (Names{u"A", u"Front"}));
  EXPECT_EQ(handler->GetViewLabel(u"Front"), u"Front");
  EXPECT_EQ(handler->FindViewByPicture(u"Front"), u"Front");
  EXPECT_FALSE(handler->IsZoomEnabled(u"Front"));
  EXPECT_TRUE(Changed());
  EXPECT_EQ(listener.heard, (Names{u"1 A||0", u"1 Front||0"}));
}
