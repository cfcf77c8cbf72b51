// The layout builder over small layouts written to a temporary skin folder
// (or packed into an archive): window and global roots, fonts, colours,
// classes, includes and their bounds, layout events, tags nothing makes,
// children of controls that are not boxes, the layout cache and its reload,
// box filling, "global.xml", child boxes, and every layout of the shipped
// skin.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "tests/ui/control_tree_fixture.h"
#include "tests/ui/zip_fixture.h"
#include "ui/child_box.h"
#include "ui/language_table.h"
#include "ui/layout_builder.h"
#include "ui/markup_document.h"
#include "ui/skin_archive.h"
#include "ui/vbox.h"
#include "ui/wide_text.h"
#include "ui/zip_reader.h"

namespace ui::testing {
namespace {

// W and N convert between the UTF-8 strings the tests write and the UTF-16 strings the builder and
// controls take and return.
std::u16string W(const std::string& text) { return Utf8ToUtf16(text); }
std::string N(const std::u16string& text) { return Utf16ToUtf8(text); }

// Collects the names of a box's direct children in their order, so a test can compare one whole
// level with a single vector; the box must not be null.
std::vector<std::string> ChildNames(const Box* box) {
  std::vector<std::string> names;
  for (const Control* child : box->GetChildren()) names.push_back(N(child->GetName()));
  return names;
}

// Each test gets its own temporary folder as the resource path, so relative layout names and
// Include sources resolve inside it.
class LayoutBuilderTest : public ControlTreeTest {
 protected:
  void SetUp() override {
    GlobalManager::SetResourcePath(W(dir_.path().string()));
  }
  // GlobalManager and SkinArchive keep their state across tests, so teardown closes the archive,
  // empties the layout cache, fonts and colours, and puts back the default colour names that
  // GlobalRootFillsFontsColoursAndClasses overwrites. Without this, a cached layout or colour from
  // one test would still be found in the next.
  void TearDown() override {
    SkinArchive::Close();
    GlobalManager::ClearLayoutCache();
    GlobalManager::RemoveAllFonts();
    GlobalManager::RemoveAllTextColors();
    GlobalManager::SetDefaultTextColor(u"textdefaultcolor");
    GlobalManager::SetDefaultDisabledTextColor(u"textdefaultdisablecolor");
    GlobalManager::SetResourcePath(u"");
    RunUntilIdle();
    ControlTreeTest::TearDown();
  }

  // Creates any folders in the name (for example "sub/item.xml") before writing. Binary mode keeps
  // the bytes as given, such as the byte order mark in
  // ArchiveMemberWithAByteOrderMarkDoesNotParse.
  void WriteLayout(const std::string& name, const std::string& xml) {
    const std::filesystem::path file = dir_.path() / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << xml;
  }

  // Builds a layout file (or text) without a window; the caller owns it.
  std::unique_ptr<Control> Build(const std::string& layout, const CreateControlCallback& callback = {}) {
    // The same Create call takes either a file name under the resource path or the markup itself;
    // the tests pass both. The local builder goes away on return, but the control it made does
    // not.
    LayoutBuilder builder;
    return std::unique_ptr<Control>(builder.Create(W(layout), callback));
  }

  TempDir dir_;
};

// The Window element makes no control itself: its first child becomes the returned root. "1,2,3,4"
// is read into the padding rect in that order, and children keep document order.
TEST_F(LayoutBuilderTest, ElementsBecomeControlsWithAttributesInDocumentOrder) {
  auto root = Build(
      "<Window><VBox name=\"root\" width=\"200\" padding=\"1,2,3,4\">"
      "<Control name=\"a\" height=\"30\"/><Box name=\"b\"><Control name=\"b1\"/></Box>"
      "</VBox></Window>");
  auto* box = dynamic_cast<VBox*>(root.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(N(box->GetName()), "root");
  EXPECT_EQ(box->GetFixedWidth(), 200);
  EXPECT_EQ(box->GetLayout()->GetPadding(), (UiRect{1, 2, 3, 4}));
  EXPECT_EQ(ChildNames(box), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(box->GetItemAt(0)->GetFixedHeight(), 30);
  EXPECT_EQ(ChildNames(static_cast<Box*>(box->GetItemAt(1))), std::vector<std::string>{"b1"});
}

// The builder keeps only the first control under the root. The test counts destructions through
// CountedControl to show that the second one is built and then destroyed, not leaked.
TEST_F(LayoutBuilderTest, TwoTopLevelControlsWithoutParentKeepTheFirst) {
  int deletions = 0;
  const CreateControlCallback counted = [&deletions](const std::u16string& tag) -> Control* {
    return tag == u"Counted" ? new CountedControl(&deletions) : nullptr;
  };
  auto root = Build("<Window><Counted name=\"one\"/><Counted name=\"two\"/></Window>", counted);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(N(root->GetName()), "one");
  EXPECT_EQ(deletions, 1) << "the second top-level control is destroyed";
}

// MenuItem goes to the callback, which returns null for it, so MenuItem and its child "inside" are
// both left out. CefControl is made by the callback. Image is never passed to the callback and
// never appears among the children.
TEST_F(LayoutBuilderTest, TagsNothingMakesAreSkippedWithTheirChildrenAndUnknownTagsAskTheCallback) {
  std::vector<std::string> asked;
  const CreateControlCallback callback = [&asked](const std::u16string& tag) -> Control* {
    asked.push_back(N(tag));
    return tag == u"CefControl" ? new Control() : nullptr;
  };
  auto root = Build(
      "<Window><VBox><MenuItem name=\"m\"><Control name=\"inside\"/></MenuItem>"
      "<CefControl name=\"web\"/><Image name=\"img\"/><Control name=\"after\"/></VBox></Window>",
      callback);
  auto* box = dynamic_cast<Box*>(root.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ChildNames(box), (std::vector<std::string>{"web", "after"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"MenuItem", "CefControl"}))
      << "the factory's own tags and the special elements never reach the callback";
}

// "label" is a plain Control, not a box, so it cannot hold children. The first Counted under it is
// made and then destroyed, and the second is never made. The sibling "next" after it is still
// built.
TEST_F(LayoutBuilderTest, ChildOfAControlThatIsNoBoxIsDestroyedAndItsLevelStops) {
  int deletions = 0;
  int made = 0;
  const CreateControlCallback counted = [&](const std::u16string& tag) -> Control* {
    if (tag != u"Counted") return nullptr;
    ++made;
    return new CountedControl(&deletions);
  };
  auto root = Build(
      "<Window><VBox><Control name=\"label\"><Counted/><Counted/></Control>"
      "<Control name=\"next\"/></VBox></Window>",
      counted);
  auto* box = dynamic_cast<Box*>(root.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ChildNames(box), (std::vector<std::string>{"label", "next"}));
  EXPECT_EQ(made, 1) << "the level under the label stops at its first child";
  EXPECT_EQ(deletions, 1);
}

TEST_F(LayoutBuilderTest, IncludeBuildsTheSourceCountTimesIntoTheParent) {
  WriteLayout("item.xml", "<Window><Control name=\"item\"/></Window>");
  struct Case {
    std::string count_attribute;
    int expected;
  };
  // The cases are: an explicit count, zero, a missing count (one copy), a negative count
  // (nothing), and a huge count that is clamped to kMaxIncludeCount.
  for (const Case& c : {Case{" count=\"3\"", 3}, Case{" count=\"0\"", 0}, Case{"", 1},
                        Case{" count=\"-2\"", 0},
                        Case{" count=\"99999999\"", LayoutBuilder::kMaxIncludeCount}}) {
    SCOPED_TRACE(c.count_attribute);
    auto root = Build("<Window><VBox><Include source=\"item.xml\"" + c.count_attribute +
                      "/></VBox></Window>");
    auto* box = dynamic_cast<Box*>(root.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), c.expected);
  }
}

TEST_F(LayoutBuilderTest, IncludeTakesBackslashPathsUnderTheResourcePath) {
  WriteLayout("sub/item.xml", "<Window><Control name=\"item\"/></Window>");
  // The backslash in "sub\item.xml" still finds the file that was written as "sub/item.xml" under
  // the resource path.
  auto root = Build("<Window><VBox><Include source=\"sub\\item.xml\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ChildNames(static_cast<Box*>(root.get())), std::vector<std::string>{"item"});
}

// self.xml includes itself, so the build keeps only its own "c". a.xml and b.xml include each
// other: "a" and then "b" are built, and the chain stops when a.xml would come around again. Both
// children of each included root go straight into the parent VBox.
TEST_F(LayoutBuilderTest, IncludeCyclesStop) {
  WriteLayout("self.xml", "<Window><VBox><Control name=\"c\"/><Include source=\"self.xml\"/></VBox></Window>");
  WriteLayout("a.xml", "<Window><Control name=\"a\"/><Include source=\"b.xml\"/></Window>");
  WriteLayout("b.xml", "<Window><Control name=\"b\"/><Include source=\"a.xml\"/></Window>");

  auto self = Build("self.xml");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(ChildNames(static_cast<Box*>(self.get())), std::vector<std::string>{"c"});

  auto root = Build("<Window><VBox><Include source=\"a.xml\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(ChildNames(static_cast<Box*>(root.get())), (std::vector<std::string>{"a", "b"}));
}

// The counts multiply: 1000 copies of inner, each with 1000 copies of leaf, would be a million
// controls. The test checks that the total across one build stays at or under kMaxIncludeBuilds,
// and that it is still greater than zero.
TEST_F(LayoutBuilderTest, NestedHugeCountsAreBoundedPerBuild) {
  WriteLayout("outer.xml", "<Window><Include source=\"inner.xml\" count=\"1000\"/></Window>");
  WriteLayout("inner.xml", "<Window><Include source=\"leaf.xml\" count=\"1000\"/></Window>");
  WriteLayout("leaf.xml", "<Window><Control/></Window>");
  auto root = Build("<Window><VBox><Include source=\"outer.xml\"/></VBox></Window>");
  auto* box = dynamic_cast<Box*>(root.get());
  ASSERT_NE(box, nullptr);
  EXPECT_GT(box->GetCount(), 0);
  EXPECT_LE(box->GetCount(), LayoutBuilder::kMaxIncludeBuilds) << "a million controls were asked for";

  // The bound is per top-level build: the next build starts afresh.
  auto again = Build("<Window><VBox><Include source=\"leaf.xml\" count=\"3\"/></VBox></Window>");
  // The earlier build's include budget does not carry over, so three copies are made in full.
  EXPECT_EQ(static_cast<Box*>(again.get())->GetCount(), 3);
}

TEST_F(LayoutBuilderTest, DeepIncludeChainsStopAtTheDepthBound) {
  // d0 to d39 each add one Control and then include the next file. The number of children
  // therefore equals the number of include levels actually built.
  for (int i = 0; i < 40; ++i) {
    WriteLayout("d" + std::to_string(i) + ".xml", "<Window><Control/><Include source=\"d" +
                                                      std::to_string(i + 1) + ".xml\"/></Window>");
  }
  auto root = Build("<Window><VBox><Include source=\"d0.xml\"/></VBox></Window>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(static_cast<Box*>(root.get())->GetCount(), LayoutBuilder::kMaxIncludeDepth);
}

TEST_F(LayoutBuilderTest, OverLongIncludeSourceIsRefusedNotCutIntoAnotherName) {
  // A file whose relative name is exactly the longest usable source.
  const std::string folder = std::string(200, 'a') + "/" + std::string(200, 'b') + "/";
  // The folder part has 200 + 1 + 200 + 1 = 402 characters. The run of 'c' fills the name up to
  // kMaxSourceLength once the four characters of ".xml" are added.
  std::string name = folder + std::string(LayoutBuilder::kMaxSourceLength - folder.size() - 4, 'c') + ".xml";
  ASSERT_EQ(name.size(), LayoutBuilder::kMaxSourceLength);
  WriteLayout(name, "<Window><Control name=\"cut\"/></Window>");

  auto exact = Build("<Window><VBox><Include source=\"" + name + "\"/></VBox></Window>");
  EXPECT_EQ(ChildNames(static_cast<Box*>(exact.get())), std::vector<std::string>{"cut"});

  // With "old" appended, the source is three characters too long. It must be refused outright
  // rather than cut back to the exact name above, so nothing is included.
  auto longer = Build("<Window><VBox><Include source=\"" + name + "old\"/></VBox></Window>");
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(static_cast<Box*>(longer.get())->GetCount(), 0);
}

// The type list has two spaces between its words and the receiver list names two controls. Each
// pair of type and receiver gets its own handler that applies width 10; "&quot;" becomes a real
// quote when the attribute value is read.
TEST_F(LayoutBuilderTest, EventAttachesOneHandlerPerTypeAndReceiver) {
  auto root = Build(
      "<Window><VBox name=\"box\"><Event type=\"buttondown  valuechange\" receiver=\"./a ./b\" "
      "applyattribute=\"width=&quot;10&quot;\"/><Control name=\"a\"/><Control name=\"b\"/></VBox></Window>");
  auto* box = dynamic_cast<Box*>(root.get());
  ASSERT_NE(box, nullptr);
  Control* a = box->GetItemAt(0);
  Control* b = box->GetItemAt(1);
  // Widths are set back to 1 before each event, so each type proves that its own handler ran.
  for (int type : {kEventMouseButtonDown, kEventValueChange}) {
    a->SetFixedWidth(1, false, false);
    b->SetFixedWidth(1, false, false);
    box->FireEvent(type);
    EXPECT_EQ(a->GetFixedWidth(), 10) << type;
    EXPECT_EQ(b->GetFixedWidth(), 10) << type;
  }
  a->SetFixedWidth(1, false, false);
  box->FireEvent(kEventMouseMove);
  EXPECT_EQ(a->GetFixedWidth(), 1) << "no handler for another type";
}

// When an attribute repeats, the last one wins: only valuechange gets a handler, and it applies
// width 7. Button down leaves the width at its unset kSizeStretch.
TEST_F(LayoutBuilderTest, EventTakesTheLastOfRepeatedAttributes) {
  auto root = Build(
      "<Window><VBox><Event type=\"buttondown\" type=\"valuechange\" receiver=\"./a\" "
      "applyattribute=\"width=&quot;5&quot;\" applyattribute=\"width=&quot;7&quot;\"/>"
      "<Control name=\"a\"/></VBox></Window>");
  auto* box = static_cast<Box*>(root.get());
  Control* a = box->GetItemAt(0);
  box->FireEvent(kEventMouseButtonDown);
  EXPECT_EQ(a->GetFixedWidth(), kSizeStretch);
  box->FireEvent(kEventValueChange);
  EXPECT_EQ(a->GetFixedWidth(), 7);
}

// A "./" receiver is looked up only in the sender and the controls below it. "sender" and "deep"
// change, while the sibling "other" keeps kSizeStretch.
TEST_F(LayoutBuilderTest, DotSlashReceiverFindsOnlyTheSenderAndControlsBelowIt) {
  auto root = Build(
      "<Window><VBox><VBox name=\"sender\"><Event type=\"valuechange\" receiver=\"./sender ./other ./deep\" "
      "applyattribute=\"width=&quot;9&quot;\"/><Box><Control name=\"deep\"/></Box></VBox>"
      "<Control name=\"other\"/></VBox></Window>");
  auto* outer = static_cast<Box*>(root.get());
  auto* sender = static_cast<Box*>(outer->GetItemAt(0));
  Control* other = outer->GetItemAt(1);
  Control* deep = static_cast<Box*>(sender->GetItemAt(0))->GetItemAt(0);
  sender->FireEvent(kEventValueChange);
  EXPECT_EQ(deep->GetFixedWidth(), 9);
  EXPECT_EQ(sender->GetFixedWidth(), 9) << "the sender's subtree holds the sender";
  EXPECT_EQ(other->GetFixedWidth(), kSizeStretch);
}

// A BubbledEvent on the box reacts to the same event type when it is fired by a child. Here a's
// value change sets b's height to 12.
TEST_F(LayoutBuilderTest, BubbledEventSeesEventsOfDescendants) {
  auto root = Build(
      "<Window><VBox><BubbledEvent type=\"valuechange\" receiver=\"./b\" "
      "applyattribute=\"height=&quot;12&quot;\"/><Control name=\"a\"/><Control name=\"b\"/>"
      "</VBox></Window>");
  auto* box = static_cast<Box*>(root.get());
  Window window;  // in a window the children know their parent
  // The window now owns the root, so the unique_ptr gives it up with release.
  ASSERT_TRUE(window.AttachRoot(root.release()));
  box->GetItemAt(0)->FireEvent(kEventValueChange);
  EXPECT_EQ(box->GetItemAt(1)->GetFixedHeight(), 12);
}

// Without a window, the Global root registers nothing and returns null. With a window, it fills
// the global tables. A font with no name is dropped. A colour with an empty name or value reads
// back as 0. A leading underscore is stripped from class attribute names ("_value" is stored as
// "value"). The Image element is ignored.
TEST_F(LayoutBuilderTest, GlobalRootFillsFontsColoursAndClasses) {
  const std::string xml =
      "<Global defaultfontcolor=\"c_default\" disabledfontcolor=\"c_disabled\">"
      "<Font id=\"f1\" name=\"DejaVu Sans\" size=\"14\" bold=\"true\" default=\"true\"/>"
      "<Font id=\"f2\" name=\"DejaVu Sans\" default=\"true\"/>"
      "<Font id=\"nameless\" size=\"9\"/>"
      "<TextColor name=\"grey\" value=\"#ff333333\"/><TextColor name=\"\" value=\"#ff000000\"/>"
      "<TextColor name=\"empty\" value=\"\"/>"
      "<Class name=\"caption\" height=\"34\" bkimage=\"a.png\"/>"
      "<Class name=\"valued\" _value=\"5\"/>"
      "<Class name=\"quoted\" tooltiptext=\"say &quot;hi&quot;\" width=\"40\"/>"
      "<Image name=\"ignored\"/></Global>";
  {
    LayoutBuilder without_window;
    EXPECT_EQ(without_window.Create(W(xml), {}), nullptr);
    EXPECT_EQ(GlobalManager::GetFont(u"f1"), nullptr) << "without a window the root does nothing";
  }
  Window window;
  LayoutBuilder builder;
  EXPECT_EQ(builder.Create(W(xml), {}, &window), nullptr) << "no control in global.xml";

  ASSERT_NE(GlobalManager::GetFont(u"f1"), nullptr);
  EXPECT_EQ(GlobalManager::GetFont(u"f1")->iSize, 14);
  EXPECT_TRUE(GlobalManager::GetFont(u"f1")->bBold);
  ASSERT_NE(GlobalManager::GetFont(u"f2"), nullptr);
  // f2 gives no size, so the default of 12 is used.
  EXPECT_EQ(GlobalManager::GetFont(u"f2")->iSize, 12) << "the default size";
  EXPECT_EQ(N(GlobalManager::GetDefaultFontId()), "f2") << "the later default wins";
  EXPECT_EQ(GlobalManager::GetFont(u"nameless"), nullptr);
  EXPECT_EQ(GlobalManager::GetTextColor(u"grey"), 0xFF333333u);
  EXPECT_EQ(GlobalManager::GetTextColor(u""), 0u);
  EXPECT_EQ(GlobalManager::GetTextColor(u"empty"), 0u);
  EXPECT_EQ(N(GlobalManager::GetDefaultTextColor()), "c_default");
  EXPECT_EQ(N(GlobalManager::GetDefaultDisabledTextColor()), "c_disabled");
  EXPECT_EQ(N(GlobalManager::GetClassAttributes(u"caption")), "height=\"34\" bkimage=\"a.png\"");
  EXPECT_EQ(N(GlobalManager::GetClassAttributes(u"valued")), "value=\"5\"");

  // A double quote inside a value keeps the rest of the class list.
  Control control;
  // SetClass applies the stored attribute list of the class. Both the decoded quotes in the
  // tooltip and the width that follows them must come through.
  control.SetClass(u"quoted");
  EXPECT_EQ(N(control.GetToolTipText()), "say \"hi\"");
  EXPECT_EQ(control.GetFixedWidth(), 40);
}

// Installs an in-memory window backend with one 1920x1080 monitor whose work area is 1920x1040, so
// that windows get real handles and sizes. Teardown destroys the handles before it uninstalls the
// backend.
class WindowRootTest : public LayoutBuilderTest {
 protected:
  void SetUp() override {
    LayoutBuilderTest::SetUp();
    platform::InstallWindowBackend(&backend_);
    backend_.SetMonitors({platform::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
  }
  void TearDown() override {
    for (auto& window : windows_) {
      if (window->GetHWND() != nullptr) platform::DestroyWindow(window->GetHWND());
    }
    windows_.clear();
    platform::InstallWindowBackend(nullptr);
    LanguageTable::GetInstance().Clear();
    LayoutBuilderTest::TearDown();
  }

  // Creates a window handle, optionally with an owner, and attaches it, so the builder sees a
  // window that has a handle. The window is kept in windows_ so that teardown can destroy it.
  Window* Open(platform::HWND owner = nullptr) {
    auto window = std::make_unique<Window>();
    const platform::HWND hwnd = window->Create(owner, u"test", 0, 0, true, UiRect{0, 0, 100, 100});
    EXPECT_NE(hwnd, nullptr);
    window->AttachWindowHandle(hwnd);
    windows_.push_back(std::move(window));
    return windows_.back().get();
  }

  void BuildInto(Window* window, const std::string& root_attributes) {
    LayoutBuilder builder;
    // Only the settings made on the window matter here, so the control the build returns is
    // deleted at once.
    delete builder.Create(W("<Window " + root_attributes + "><Control/></Window>"), {}, window);
  }

  platform::MemoryBackend backend_;
  std::vector<std::unique_ptr<Window>> windows_;
};

TEST_F(WindowRootTest, WindowAttributesSetTheWindow) {
  LanguageTable::GetInstance().LoadFromMemory("STRING_TITLE=Launcher title\n");
  Window* window = Open();
  BuildInto(window,
            "shadowattached=\"true\" shadowcorner=\"14,14,14,14\" size=\"504,320\" caption=\"0,0,0,30\" "
            "sizebox=\"4,4,4,4\" roundcorner=\"5,6\" mininfo=\"300,200\" maxinfo=\"0,800\" "
            "edging=\"1,1,1,1\" custom_shadow=\"2,3,4,5\" shadowimage=\"file='s.png'\" "
            "textid=\"STRING_TITLE\" unknown=\"1\"");
  // The shadow corners are added to each side: 504 + 14 + 14 = 532 and 320 + 28 = 348. The same
  // addition gives 328x228 for mininfo. textid looks up STRING_TITLE in the language table, and
  // that text becomes the window title.
  EXPECT_EQ(window->GetInitSize(), (UiSize{504 + 28, 320 + 28}));
  EXPECT_EQ(window->GetCaptionRect(), (UiRect{0, 0, 0, 30}));
  EXPECT_EQ(window->GetSizeBox(), (UiRect{4, 4, 4, 4}));
  EXPECT_EQ(window->GetRoundCorner(), (UiSize{5, 6}));
  EXPECT_EQ(window->GetMinInfo(), (UiSize{328, 228})) << "the shadow is added";
  EXPECT_EQ(window->GetMaxInfo(), (UiSize{0, 828})) << "a 0 stays 0";
  EXPECT_EQ(window->GetEdging(), (UiRect{1, 1, 1, 1}));
  EXPECT_EQ(window->GetAlphaFixCorner(), (UiRect{2, 3, 4, 5}));
  EXPECT_EQ(window->GetShadowCorner(), (UiRect{14, 14, 14, 14}));
  EXPECT_EQ(N(window->GetShadowImage()), "file='s.png'");
  EXPECT_EQ(N(platform::GetWindowText(window->GetHWND())), "Launcher title");
}

// This window has no handle. Its size is left at 0x0, but the Class element is still stored, and
// only on the window, not in GlobalManager.
TEST_F(WindowRootTest, WindowWithoutHandleTakesOnlyTheClasses) {
  Window window;
  LayoutBuilder builder;
  delete builder.Create(u"<Window size=\"300,200\"><Class name=\"mine\" width=\"3\"/><Control/></Window>", {},
                        &window);
  EXPECT_EQ(window.GetInitSize(), (UiSize{0, 0}));
  EXPECT_EQ(N(window.GetClassAttributes(u"mine")), "width=\"3\"");
  EXPECT_EQ(N(GlobalManager::GetClassAttributes(u"mine")), "") << "a window's class stays its own";
}

TEST_F(WindowRootTest, HeightPercentTakesAShareOfTheWorkAreaWithinTheLimits) {
  struct Case {
    std::string attributes;
    UiSize expected;
  };
  // Windows are shadowed unless the skin says otherwise; these cases are
  // about the height alone.
  const std::vector<Case> cases = {
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"0.8\"", {400, 832}},
      {"shadowattached=\"false\" size=\"400,300\" mininfo=\"0,900\" heightpercent=\"0.8\"", {400, 900}},
      {"shadowattached=\"false\" size=\"400,300\" maxinfo=\"0,500\" heightpercent=\"0.8\"", {400, 500}},
      {"shadowattached=\"true\" shadowcorner=\"10,10,10,10\" heightpercent=\"0.5\"", {20, 540}},
      // Outside (0, 1] the value is ignored rather than sizing the window
      // negative, to nothing, or past the screen.
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"-0.5\"", {400, 300}},
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"0\"", {400, 300}},
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"nan\"", {400, 300}},
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"inf\"", {400, 300}},
      {"shadowattached=\"false\" size=\"400,300\" heightpercent=\"2.5\"", {400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Window* window = Open();
    BuildInto(window, c.attributes);
    EXPECT_EQ(window->GetInitSize(), c.expected);
  }
}

// The owner's 1368x778 frame minus its 14-pixel shadow on every side leaves a visible 1340x750.
// The dialog with expand takes that size plus its own 20-pixel shadow, replacing the 504x320 it
// asked for.
TEST_F(WindowRootTest, ExpandTakesTheOwnersVisibleSize) {
  Window* owner = Open();
  BuildInto(owner, "shadowattached=\"true\" shadowcorner=\"14,14,14,14\"");
  platform::SetWindowPos(owner->GetHWND(), nullptr, 0, 0, 1368, 778,
                         platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
  Window* dialog = Open(owner->GetHWND());
  BuildInto(dialog, "shadowattached=\"true\" shadowcorner=\"10,10,10,10\" size=\"504,320\" expand=\"0,0\"");
  EXPECT_EQ(dialog->GetInitSize(), (UiSize{1340 + 20, 750 + 20}));

  Window* lone = Open();
  BuildInto(lone, "shadowattached=\"false\" size=\"504,320\" expand=\"0,0\"");
  EXPECT_EQ(lone->GetInitSize(), (UiSize{504, 320})) << "no owner: nothing changes";
}

// CreateBox caches the parsed file. After the file is deleted, the second build still works from
// the cache and gives a new control. A missing file caches nothing. ReloadSkin empties the cache,
// so the deleted file can no longer be built.
TEST_F(LayoutBuilderTest, LayoutCacheKeepsParsedFilesUntilTheSkinReloads) {
  WriteLayout("item.xml", "<Window><VBox name=\"cached\"><Control/></VBox></Window>");
  std::unique_ptr<Control> first(GlobalManager::CreateBox(u"item.xml", {}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GlobalManager::GetLayoutCacheSize(), 1u);
  std::filesystem::remove(dir_.path() / "item.xml");
  std::unique_ptr<Control> second(GlobalManager::CreateBox(u"item.xml", {}));
  ASSERT_NE(second, nullptr) << "built from the cache without reading the file";
  EXPECT_EQ(N(second->GetName()), "cached");
  EXPECT_NE(first.get(), second.get());

  std::unique_ptr<Control> missing(GlobalManager::CreateBox(u"missing.xml", {}));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(GlobalManager::GetLayoutCacheSize(), 1u) << "a failed build caches nothing";

  GlobalManager::ReloadSkin(u"", nullptr);
  EXPECT_EQ(GlobalManager::GetLayoutCacheSize(), 0u);
  std::unique_ptr<Control> after(GlobalManager::CreateBox(u"item.xml", {}));
  EXPECT_EQ(after, nullptr) << "the old skin's layout is gone with the reload";
}

TEST_F(LayoutBuilderTest, ReloadSkinReadsGlobalXmlOfTheNewPathAndRunsTheCallback) {
  TempDir other;
  std::ofstream(other.path() / "global.xml")
      << "<Global><TextColor name=\"fresh\" value=\"#ff010203\"/></Global>";
  GlobalManager::AddTextColor(u"stale", 1);
  bool done = false;
  // The callback has already run when ReloadSkin returns. The old colour table is cleared before
  // the new folder's global.xml is read.
  GlobalManager::ReloadSkin(W(other.path().string()), [&done] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(GlobalManager::GetTextColor(u"stale"), 0u);
  EXPECT_EQ(GlobalManager::GetTextColor(u"fresh"), 0xFF010203u);
  GlobalManager::RemoveAllTextColors();
}

// Only the first control element counts: its attributes and children go into the existing target
// box, and "ignored" after it is dropped. The layout's Class goes to the window, which is why p1
// gets height 7. FillBox leaves the cache empty, while FillBoxWithCache fills it and keeps working
// after the file is deleted.
TEST_F(LayoutBuilderTest, FillBoxGivesTheFirstElementsAttributesAndChildrenToTheBox) {
  WriteLayout("panel.xml",
              "<Window><Class name=\"panelclass\" height=\"7\"/><Font id=\"x\" name=\"y\"/>"
              "<VBox name=\"panel\" width=\"120\"><Control name=\"p1\" class=\"panelclass\"/>"
              "<Control name=\"p2\"/></VBox><Control name=\"ignored\"/></Window>");
  Window window;
  auto* root = new VBox;
  ASSERT_TRUE(window.AttachRoot(root));
  auto* target = new VBox;
  root->Add(target);
  GlobalManager::FillBox(target, u"panel.xml", {});
  EXPECT_EQ(N(target->GetName()), "panel");
  EXPECT_EQ(target->GetFixedWidth(), 120);
  EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(target->GetItemAt(0)->GetFixedHeight(), 7) << "the window took the layout's class";
  EXPECT_EQ(window.FindControlByName(u"p2"), target->GetItemAt(1));
  EXPECT_EQ(GlobalManager::GetLayoutCacheSize(), 0u);

  auto* cached = new VBox;
  root->Add(cached);
  GlobalManager::FillBoxWithCache(cached, u"panel.xml", {});
  EXPECT_EQ(GlobalManager::GetLayoutCacheSize(), 1u);
  std::filesystem::remove(dir_.path() / "panel.xml");
  auto* again = new VBox;
  root->Add(again);
  GlobalManager::FillBoxWithCache(again, u"panel.xml", {});
  EXPECT_EQ(ChildNames(again), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(LayoutBuilderTest, GlobalXmlLoadsFromTheFolderAndFromTheArchive) {
  const std::string global =
      "<Global><TextColor name=\"from_SOURCE\" value=\"#ff112233\"/>"
      "<Class name=\"vscrollbar\" width=\"14\"/></Global>";
  std::string from_folder = global;
  // "SOURCE" is six characters long, so replacing it turns the colour name into "from_folder" (and
  // into "from_zip" below).
  from_folder.replace(from_folder.find("SOURCE"), 6, "folder");
  WriteLayout("global.xml", from_folder);
  GlobalManager::LoadGlobalXml();
  EXPECT_EQ(GlobalManager::GetTextColor(u"from_folder"), 0xFF112233u);
  EXPECT_EQ(N(GlobalManager::GetClassAttributes(u"vscrollbar")), "width=\"14\"");

  std::string from_zip = global;
  from_zip.replace(from_zip.find("SOURCE"), 6, "zip");
  // The buffer is static so it outlives this function until TearDown closes the archive. A
  // resource path with backslashes still finds the member stored under forward slashes.
  static std::string archive;
  archive = BuildZip({{"resources/themes/default/global.xml", from_zip}});
  SkinArchive::Set(OpenZipArchive(archive.data(), archive.size(), kZipFromMemory, ""));
  ASSERT_NE(SkinArchive::Get(), nullptr);
  GlobalManager::SetResourcePath(u"resources\\themes\\default");
  GlobalManager::LoadGlobalXml();
  EXPECT_EQ(GlobalManager::GetTextColor(u"from_zip"), 0xFF112233u);

  // A missing file leaves the tables as they were.
  GlobalManager::SetResourcePath(u"resources/themes/other/");
  GlobalManager::LoadGlobalXml();
  EXPECT_EQ(GlobalManager::GetTextColor(u"from_zip"), 0xFF112233u);
  GlobalManager::RemoveAllTextColors();
}

TEST_F(LayoutBuilderTest, ArchiveMemberWithAByteOrderMarkDoesNotParse) {
  const std::string layout = "\xEF\xBB\xBF<Window><Control name=\"bom\"/></Window>";
  WriteLayout("bom.xml", layout);
  // A layout file on disk with the three-byte mark still builds.
  EXPECT_NE(Build("bom.xml"), nullptr) << "the file loader skips the mark";

  static std::string archive;
  archive = BuildZip({{"resources/themes/default/bom.xml", layout}});
  SkinArchive::Set(OpenZipArchive(archive.data(), archive.size(), kZipFromMemory, ""));
  GlobalManager::SetResourcePath(u"resources/themes/default/");
  LayoutBuilder builder;
  // The same bytes read from the archive are not skipped, so parsing fails on the mark and the
  // document reports "Expected start tag".
  EXPECT_EQ(builder.Create(u"bom.xml", {}), nullptr);
  EXPECT_EQ(N(builder.GetDocument().GetErrorMessage()), "Expected start tag");
}

// A ChildBox builds its xmlfile only once it is attached to a window. Before that it has no
// children. A missing file leaves it empty. loop.xml is built once inside itself, and the ChildBox
// at the second level stays empty.
TEST_F(LayoutBuilderTest, ChildBoxBuildsItsFileWhenItGetsAWindow) {
  WriteLayout("child.xml", "<Window><VBox name=\"child_root\"><Control name=\"leaf\"/></VBox></Window>");
  WriteLayout("loop.xml", "<Window><VBox name=\"loop_root\"><ChildBox xmlfile=\"loop.xml\"/></VBox></Window>");
  auto root = Build(
      "<Window><VBox><ChildBox name=\"good\" xmlfile=\"child.xml\"/>"
      "<ChildBox name=\"missing\" xmlfile=\"nothing.xml\"/><ChildBox name=\"loop\" xmlfile=\"loop.xml\"/>"
      "</VBox></Window>");
  auto* box = static_cast<Box*>(root.get());
  EXPECT_EQ(static_cast<Box*>(box->GetItemAt(0))->GetCount(), 0) << "nothing before the window";

  Window window;
  ASSERT_TRUE(window.AttachRoot(root.release()));
  EXPECT_NE(window.FindControlByName(u"leaf"), nullptr);
  auto* missing = dynamic_cast<ChildBox*>(window.FindControlByName(u"missing"));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetCount(), 0);

  // The file that includes itself is built once inside itself, then stops.
  auto* loop = dynamic_cast<ChildBox*>(window.FindControlByName(u"loop"));
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(loop->GetCount(), 1);
  auto* inner_root = static_cast<Box*>(loop->GetItemAt(0));
  ASSERT_EQ(inner_root->GetCount(), 1);
  EXPECT_EQ(static_cast<Box*>(inner_root->GetItemAt(0))->GetCount(), 0);
}

}  // namespace
}  // namespace ui::testing
