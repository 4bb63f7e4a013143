// The current-document scope: selections switched for a block of code and given back however the
// block is left, and the inner scope that returns to what an outer one saved.

#include "vault/client/model/app_register.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "suitelibs/hostkernel/mfc_document.h"
#include "vault/client/model/dtm.h"
#include "vault/client/tests/model_test_env.h"

namespace {

using modeltest::RecordingModel;
using Selections = std::tuple<CKorMFCDocument*, CBaseAppModel*, CBaseAppModel*>;

Selections Current() { return {CKorDTM::GetCurDoc(), CKorDTM::GetActiveModel(), CKorDTM::GetMainModel()}; }

void Select(const Selections& s) {
  CKorDTM::SetCurDoc(std::get<0>(s));
  CKorDTM::SetActiveModel(std::get<1>(s));
  CKorDTM::SetMainModel(std::get<2>(s));
}

class AppRegisterTest : public modeltest::ModelEnv {
 protected:
  void SetUp() override {
    ModelEnv::SetUp();
    m1 = std::make_unique<RecordingModel>(NewDoc());
    m2 = std::make_unique<RecordingModel>(NewDoc());
    m3 = std::make_unique<RecordingModel>(NewDoc());
    start = {&doc1, m1.get(), m3.get()};
    Select(start);
  }
  void TearDown() override {
    Select({nullptr, nullptr, nullptr});
    ModelEnv::TearDown();
  }

  CKorMFCDocument doc1, doc2;
  std::unique_ptr<RecordingModel> m1, m2, m3;
  Selections start;
};

TEST_F(AppRegisterTest, SentinelsKeepSelectionsAndTheEndRestoresTheStart) {
  {
    CKorAppRegister scope(CKorAppRegister::ECurrentDocument, CKorAppRegister::ECurrentModel,
                          CKorAppRegister::ECurrentModel);
    EXPECT_EQ(Current(), start);
    Select({&doc2, m2.get(), m2.get()});
  }
  EXPECT_EQ(Current(), start);
}

TEST_F(AppRegisterTest, EachSelectionIsSetUnlessItIsTheSentinel) {
  struct Case {
    CKorMFCDocument* document;
    CBaseAppModel* active;
    CBaseAppModel* main;
    Selections inside;
  } cases[] = {
      {nullptr, CKorAppRegister::ECurrentModel, CKorAppRegister::ECurrentModel, {nullptr, m1.get(), m3.get()}},
      {CKorAppRegister::ECurrentDocument, m2.get(), CKorAppRegister::ECurrentModel, {&doc1, m2.get(), m3.get()}},
      {&doc2, nullptr, nullptr, {&doc2, nullptr, nullptr}},
      {CKorAppRegister::ECurrentDocument, CKorAppRegister::ECurrentModel, m2.get(), {&doc1, m1.get(), m2.get()}},
  };
  for (const Case& c : cases) {
    {
      CKorAppRegister scope(c.document, c.active, c.main);
      EXPECT_EQ(Current(), c.inside);
    }
    EXPECT_EQ(Current(), start);
  }
}

TEST_F(AppRegisterTest, AnExceptionLeavingTheScopeStillRestores) {
  EXPECT_THROW(
      {
        CKorAppRegister scope(&doc2, m2.get(), m2.get());
        throw std::runtime_error("operation failed");
      },
      std::runtime_error);
  EXPECT_EQ(Current(), start);
}

TEST_F(AppRegisterTest, AnUnregisterReturnsToTheOuterStartForItsOwnLength) {
  {
    CKorAppRegister outer(&doc2, m2.get(), m2.get());
    {
      CKorAppUnRegister inner(outer);
      EXPECT_EQ(Current(), start);
    }
    EXPECT_EQ(Current(), (Selections{&doc2, m2.get(), m2.get()}));
  }
  EXPECT_EQ(Current(), start);
}

}  // namespace

TEST_F(AppRegisterTest, AModelClosedInsideAScopeIsNeitherKeptNorGivenBack) {
  {
    CKorAppRegister scope(CKorAppRegister::ECurrentDocument, CKorAppRegister::ECurrentModel,
                          CKorAppRegister::ECurrentModel);
    Select({&doc2, m2.get(), m2.get()});
    m1.reset();  // the model the scope will give back is closed while it runs
    m2.reset();  // and so is the active and main model of the moment
    EXPECT_EQ(CKorDTM::GetActiveModel(), nullptr);
    EXPECT_EQ(CKorDTM::GetMainModel(), nullptr);
  }
  EXPECT_EQ(CKorDTM::GetActiveModel(), nullptr);
  EXPECT_EQ(CKorDTM::GetMainModel(), m3.get());
}
