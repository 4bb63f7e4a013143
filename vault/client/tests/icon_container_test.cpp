// The icon container: names to icons of one image list, stored in an archive as the names with
// their indices followed by the image list.

#include "vault/client/model/icon_container.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/file.h"
#include "platform/win/resources.h"
#include "vault/client/tests/blocks_test_env.h"

namespace {

using Bytes = std::vector<BYTE>;

class IconContainer : public blocktest::BlockEnv {
 protected:
  void TearDown() override {
    for (HICON icon : icons) DestroyIcon(icon);
    BlockEnv::TearDown();
  }
  // An icon whose picture is the text.
  HICON Icon(const std::string& picture) {
    const std::filesystem::path file = root / ("icon" + std::to_string(icons.size()) + ".ico");
    std::ofstream(file, std::ios::binary) << picture;
    HICON icon = reinterpret_cast<HICON>(LoadImageW(nullptr, file.u16string().c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    EXPECT_NE(icon, nullptr);
    icons.push_back(icon);
    return icon;
  }
  // The picture of an icon handed out by the container, which is then destroyed; "<none>" for null.
  static std::string Picture(HICON icon) {
    auto image = win::ImageFromHandle(icon);
    if (!image) return "<none>";
    std::string text(image->bytes.begin(), image->bytes.end());
    DestroyIcon(icon);
    return text;
  }
  static Bytes Saved(CKorIconContainer& container) {
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    EXPECT_TRUE(container.Save(&archive));
    archive.Close();
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
  }
  static void Load(CKorIconContainer& container, Bytes bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load);
    EXPECT_TRUE(container.Load(&archive));
  }

  std::vector<HICON> icons;
};

TEST_F(IconContainer, NamesKeepTheirFirstIconAndUnknownNamesGiveNone) {
  CKorIconContainer container;
  EXPECT_EQ(container.AddIcon(u"part", Icon("first")), 0);
  EXPECT_EQ(container.AddIcon(u"part", Icon("second")), 0);
  EXPECT_EQ(container.AddIcon(u"hole", Icon("third")), 1);
  EXPECT_EQ(Picture(container.GetICon(u"part")), "first");
  EXPECT_EQ(Picture(container.GetICon(u"hole")), "third");
  EXPECT_EQ(container.GetICon(u"never"), nullptr);

  // A handle that is no icon cannot be appended: the name keeps -1 and gives no icon.
  EXPECT_EQ(container.AddIcon(u"broken", reinterpret_cast<HICON>(static_cast<intptr_t>(0x7777))), -1);
  EXPECT_EQ(container.AddIcon(u"broken", Icon("late")), -1);
  EXPECT_EQ(container.GetICon(u"broken"), nullptr);

  container.ClearAll();
  EXPECT_EQ(container.GetICon(u"part"), nullptr);
  EXPECT_EQ(container.AddIcon(u"again", Icon("fourth")), 0);
  EXPECT_EQ(Picture(container.GetICon(u"again")), "fourth");
}

TEST_F(IconContainer, StoredFormIsTheNameMapFollowedByTheImageList) {
  CKorIconContainer container;
  EXPECT_TRUE(Saved(container).empty());

  container.AddIcon(u"A", Icon("pic"));
  const Bytes saved = Saved(container);
  const Bytes head = {
      0x01, 0x00,                    // one name
      0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00,  // "A" in the wide-string form
      0x00, 0x00, 0x00, 0x00,        // index 0
      0x49, 0x4C, 0x01, 0x01,        // image list header: "IL", version
      0x01, 0x00,                    // one image
  };
  ASSERT_GT(saved.size(), head.size());
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  EXPECT_EQ(std::string(saved.end() - 3, saved.end()), "pic");
}

TEST_F(IconContainer, LoadGivesBackEveryIconUnderItsName) {
  CKorIconContainer source;
  const std::vector<std::pair<std::u16string, std::string>> stored = {
      {u"part", "p"}, {u"hole", std::string(70000, 'h')}, {u"Ümlaut", "u"}};
  for (const auto& [name, picture] : stored) source.AddIcon(name.c_str(), Icon(picture));

  CKorIconContainer target;
  Load(target, Saved(source));
  for (const auto& [name, picture] : stored) EXPECT_EQ(Picture(target.GetICon(name.c_str())), picture);
  EXPECT_EQ(target.GetICon(u"other"), nullptr);
  EXPECT_EQ(target.AddIcon(u"next", Icon("n")), 3);
}

TEST_F(IconContainer, DamagedFormsFailWithoutCrashing) {
  CKorIconContainer source;
  source.AddIcon(u"part", Icon("picture"));
  const Bytes saved = Saved(source);

  // A cut in the names raises the archive's end of file.
  {
    CKorIconContainer target;
    bool raised = false;
    try {
      Load(target, Bytes(saved.begin(), saved.begin() + 5));
    } catch (CArchiveException* exception) {
      raised = exception->m_cause == CArchiveException::endOfFile;
      exception->Delete();
    }
    EXPECT_TRUE(raised);
  }
  // A damaged image list leaves the names without icons; the names take 18 bytes.
  for (size_t cut : {saved.size() - 1, size_t{20}}) {
    Bytes damaged(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
    CKorIconContainer target;
    Load(target, damaged);
    EXPECT_EQ(target.GetICon(u"part"), nullptr) << cut;
  }
}

}  // namespace
