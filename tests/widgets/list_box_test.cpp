// Lists and their rows driven by the events the window gives them: mouse
// selection, keys, the wheel, double click and return, rows coming and
// going, and the selected row scrolled into view.
#include "ui/controls/list_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/widgets/widget_fixture.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/control_widgets.h"
#include "ui/controls/virtual_list_box.h"
#include "ui/hlayout.h"
#include "ui/tile_layout.h"
#include "ui/vlayout.h"
#include "ui/widget_factory.h"

namespace ui::testing {
namespace {

// These are the virtual-key codes for End, Home, Up and Down.
constexpr char16_t kEnd = 0x23;
constexpr char16_t kHome = 0x24;
constexpr char16_t kUp = 0x26;
constexpr char16_t kDown = 0x28;
// This matches the height attribute MakeList gives each row; the scroll positions below are whole
// multiples of it.
constexpr int kRowHeight = 20;

class ListBoxTest : public WidgetTest {
 protected:
  // A 100-pixel high vertical list of |rows| rows of 20 pixels, in a window.
  ListBox* MakeList(int rows) {
    // The list is built afresh on each call, and each test calls MakeList only once.
    list_ = new ListBox(new VLayout());
    list_->SetAttribute(u"vscrollbar", u"true");
    for (int i = 0; i < rows; ++i) {
      auto* row = new ListContainerElement();
      row->SetAttribute(u"height", u"20");
      row->SetName(u"row" + ToU16(i));
      list_->Add(row);
    }
    window_.AttachRoot(list_);
    // The position is set after attaching, giving a 100-pixel view in which five rows fit.
    list_->SetPos(UiRect{0, 0, 200, 100});
    return list_;
  }
  static std::u16string ToU16(int i) {
    // The conversion widens byte by byte, which holds for the ASCII digits of a number.
    const std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
  }
  ListContainerElement* Row(int i) {
    // The cast relies on every item being a ListContainerElement, as MakeList builds them.
    return static_cast<ListContainerElement*>(list_->GetItemAt(static_cast<size_t>(i)));
  }
  // Records "who:event" for select, unselect and click of the list and rows.
  void Record() {
    // A row's name comes from its index at the time of the event, not from SetName, so it follows
    // rows that have moved.
    auto name_of = [this](Control* c) {
      return c == list_ ? std::string("list") : "row" + std::to_string(list_->GetItemIndex(c));
    };
    auto attach = [&](Control* c) {
      c->AttachEvent(kEventSelect, [this, c, name_of](EventArgs* e) {
        std::string entry = name_of(c) + ":select";
        if (c == list_) {
          // The expected logs show wParam as the new index and lParam as the old one, with -1 when
          // there was none; the cast prints the -1 with its sign.
          entry += "(" + std::to_string(e->wParam) + "," +
                   std::to_string(static_cast<long long>(e->lParam)) + ")";
        }
        log_.push_back(entry);
        return true;
      });
      c->AttachEvent(kEventUnSelect, [this, c, name_of](EventArgs*) {
        log_.push_back(name_of(c) + ":unselect");
        return true;
      });
      c->AttachEvent(kEventClick, [this, c, name_of](EventArgs*) {
        log_.push_back(name_of(c) + ":click");
        return true;
      });
    };
    // Only the list and the rows present now are recorded; rows added later are not.
    attach(list_);
    for (int i = 0; i < list_->GetCount(); ++i) attach(list_->GetItemAt(static_cast<size_t>(i)));
  }
  static void Send(Control* control, int type, char16_t key = 0, platform::WPARAM wparam = 0) {
    // The event carries only its type, sender, key and wParam; every other field keeps its
    // default.
    EventArgs event;
    event.Type = type;
    event.pSender = control;
    event.chKey = key;
    event.wParam = wparam;
    control->HandleEvent(event);
  }

  Window window_;
  ListBox* list_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(ListBoxTest, MouseSelectionFiresClickUnselectAndSelectInOrder) {
  MakeList(5);
  Record();
  Row(1)->Activate();
  EXPECT_EQ(list_->GetCurSel(), 1);
  // A first selection logs the row's click, then its select, then the list's select with no
  // previous row.
  EXPECT_EQ(log_, (std::vector<std::string>{"row1:click", "row1:select", "list:select(1,-1)"}));
  log_.clear();
  Row(3)->Activate();
  // Changing the row unselects the old row before selecting the new one.
  EXPECT_EQ(log_, (std::vector<std::string>{"row3:click", "row1:unselect", "row3:select",
                                            "list:select(3,1)"}));
  EXPECT_FALSE(Row(1)->IsSelected());
  EXPECT_TRUE(Row(3)->IsSelected());
  log_.clear();
  Row(3)->Activate();
  EXPECT_EQ(log_, (std::vector<std::string>{"row3:click", "row3:unselect", "row3:select",
                                            "list:select(3,3)"}))
      << "the selected row again unselects and reselects it";
  log_.clear();
  // A press and release of the mouse inside row 0 (at 0..20).
  for (int type : {kEventMouseButtonDown, kEventMouseButtonUp}) {
    EventArgs event;
    event.Type = type;
    event.pSender = Row(0);
    event.ptMouse = UiPoint{10, 10};
    Row(0)->HandleEvent(event);
  }
  EXPECT_EQ(list_->GetCurSel(), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"row0:click", "row3:unselect", "row0:select",
                                            "list:select(0,3)"}));
}

TEST_F(ListBoxTest, HiddenOrDisabledRowsCannotBeSelected) {
  MakeList(5);
  ASSERT_TRUE(list_->SelectItem(0, false, true));
  Row(2)->SetEnabled(false);
  Row(3)->SetVisible(false);
  // Failing to select a disabled row still clears the selection that was there.
  EXPECT_FALSE(list_->SelectItem(2, false, true));
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_FALSE(Row(0)->IsSelected());
  EXPECT_FALSE(list_->SelectItem(3, false, true));
  // Indices past the end and below zero are rejected the same way.
  EXPECT_FALSE(list_->SelectItem(7, false, true));
  EXPECT_FALSE(list_->SelectItem(-1, false, true));
  EXPECT_EQ(list_->GetCurSel(), -1);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionOverFiftyRowsAndFireSelectOncePerChange) {
  MakeList(50);
  int list_selects = 0;
  list_->AttachEvent(kEventSelect, [&](EventArgs*) { return ++list_selects, true; });
  struct Step {
    char16_t key;
    int expected;
  };
  // Down with nothing selected goes to row 0. Up at row 0 and Down at row 49 stay put, yet still
  // count as a select.
  const Step steps[] = {{kDown, 0}, {kDown, 1}, {kEnd, 49}, {kUp, 48},
                        {kHome, 0}, {kUp, 0},   {kEnd, 49}, {kDown, 49}};
  int n = 0;
  for (const Step& step : steps) {
    Send(list_, kEventKeyDown, step.key);
    ++n;
    EXPECT_EQ(list_->GetCurSel(), step.expected) << "step " << n;
    EXPECT_EQ(list_selects, n) << "one list select per key, step " << n;
    int selected_rows = 0;
    for (int i = 0; i < 50; ++i) selected_rows += Row(i)->IsSelected() ? 1 : 0;
    // After every key exactly one of the 50 rows is selected.
    EXPECT_EQ(selected_rows, 1);
  }
}

TEST_F(ListBoxTest, HomeSkipsADisabledFirstRowAndUpStaysOnIt) {
  MakeList(5);
  Row(0)->SetEnabled(false);
  Send(list_, kEventKeyDown, kHome);
  EXPECT_EQ(list_->GetCurSel(), 1);
  Send(list_, kEventKeyDown, kUp);
  EXPECT_EQ(list_->GetCurSel(), 1);
}

TEST_F(ListBoxTest, SelectionScrollsIntoViewBothWays) {
  MakeList(50);
  ASSERT_GT(list_->GetScrollRange().cy, 0);
  Send(list_, kEventKeyDown, kEnd);
  // Fifty rows of 20 are 1000 pixels in a 100-pixel view, so End scrolls to 900.
  EXPECT_EQ(list_->GetScrollPos().cy, 50 * kRowHeight - 100) << "last row at the bottom";
  Send(list_, kEventKeyDown, kHome);
  EXPECT_EQ(list_->GetScrollPos().cy, 0);
  list_->SelectItem(10, false, false);
  // From the top, row 10 spans 200 to 220 and is brought to the bottom: 220 - 100 = 120.
  EXPECT_EQ(list_->GetScrollPos().cy, 11 * kRowHeight - 100);
  list_->SelectItem(8, false, false);
  // Row 8 spans 160 to 180, inside the view from 120 to 220.
  EXPECT_EQ(list_->GetScrollPos().cy, 11 * kRowHeight - 100) << "already in view: no scroll";
  list_->SelectItem(2, false, false);
  // Row 2 at 40 is above the view, so it is brought to the top.
  EXPECT_EQ(list_->GetScrollPos().cy, 2 * kRowHeight) << "row 2 at the top";
}

TEST_F(ListBoxTest, WheelMovesTheSelectionOnlyWithScrollSelect) {
  MakeList(50);
  list_->SelectItem(5, false, false);
  // A wheel delta of -120 moves down a row and 120 moves up, but only with scrollselect set.
  Send(list_, kEventMouseScrollWheel, 0, static_cast<platform::WPARAM>(-120));
  EXPECT_EQ(list_->GetCurSel(), 5) << "without scrollselect the wheel scrolls";
  list_->SetAttribute(u"scrollselect", u"true");
  Send(list_, kEventMouseScrollWheel, 0, 120);
  EXPECT_EQ(list_->GetCurSel(), 4);
  Send(list_, kEventMouseScrollWheel, 0, static_cast<platform::WPARAM>(-120));
  EXPECT_EQ(list_->GetCurSel(), 5);
  list_->SetAttribute(u"scrollselect", u"yes");
  // Only "true" turns scrollselect on; "yes" leaves it off.
  EXPECT_FALSE(list_->IsScrollSelect());
}

TEST_F(ListBoxTest, DoubleClickAndReturnFireFromTheRow) {
  MakeList(3);
  int double_clicks = 0;
  int returns = 0;
  Row(1)->AttachEvent(kEventMouseDoubleClick, [&](EventArgs*) { return ++double_clicks, true; });
  Row(1)->AttachEvent(kEventReturn, [&](EventArgs*) { return ++returns, true; });
  // The internal double-click event reaches the row's handler as a mouse double-click.
  Send(Row(1), kEventInternalDoubleClick);
  EXPECT_EQ(double_clicks, 1);
  // Key 13 fires a return on the row.
  Send(Row(1), kEventKeyDown, 13);
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(list_->GetCurSel(), -1) << "return does not select";
  Row(1)->SetEnabled(false);
  Send(Row(1), kEventKeyDown, 13);
  EXPECT_EQ(returns, 1) << "a disabled row ignores return";
}

TEST_F(ListBoxTest, TheMenuEventSelectsTheRowAndFiresMenu) {
  MakeList(3);
  int menus = 0;
  Row(2)->AttachEvent(kEventMouseMenu, [&](EventArgs*) { return ++menus, true; });
  // The internal menu event selects the row before firing the menu event.
  Send(Row(2), kEventInternalMenu);
  EXPECT_EQ(list_->GetCurSel(), 2);
  EXPECT_EQ(menus, 1);
}

TEST_F(ListBoxTest, RemovingTheSelectedRowSelectsTheOneThatTakesItsPlace) {
  MakeList(5);
  list_->SelectItem(3, false, false);
  Record();
  ASSERT_TRUE(list_->RemoveAt(3));
  // With select-next on by default, the row that moves into slot 3 (the old row4) becomes
  // selected.
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(Row(3)->GetName(), u"row4");
  EXPECT_TRUE(Row(3)->IsSelected());
  EXPECT_EQ(log_, (std::vector<std::string>{"row2:unselect", "row3:select", "list:select(3,2)"}));
  for (int i = 0; i < list_->GetCount(); ++i) {
    // After removal, every row's index and owner agree with its new place.
    EXPECT_EQ(Row(i)->GetIndex(), i);
    EXPECT_EQ(Row(i)->GetOwner(), list_);
  }
  list_->SetSelectNextWhenActiveRemoved(false);
  // With select-next off, removing the selected row leaves no selection.
  ASSERT_TRUE(list_->Remove(Row(3)));
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_FALSE(list_->RemoveAt(9));
}

TEST_F(ListBoxTest, RemovingTheOnlyRowLeavesNoSelection) {
  MakeList(1);
  list_->SelectItem(0, false, false);
  ASSERT_TRUE(list_->RemoveAt(0));
  EXPECT_EQ(list_->GetCurSel(), -1);
}

TEST_F(ListBoxTest, InsertingAndMovingRowsKeepsTheSameRowSelected) {
  MakeList(5);
  list_->SelectItem(2, false, false);
  auto* added = new ListContainerElement();
  added->SetName(u"new");
  ASSERT_TRUE(list_->AddAt(added, 0));
  // Inserting at 0 shifts the selected row from 2 to 3, and the selection follows it.
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(Row(3)->GetName(), u"row2");
  EXPECT_EQ(added->GetOwner(), list_);
  // With six rows, 5 is the last index; moving the selected row there moves the selection too,
  // while 6 is out of range.
  ASSERT_TRUE(list_->SetItemIndex(Row(3), 5));
  EXPECT_EQ(list_->GetCurSel(), 5);
  EXPECT_EQ(Row(5)->GetName(), u"row2");
  for (int i = 0; i < list_->GetCount(); ++i) EXPECT_EQ(Row(i)->GetIndex(), i);
  EXPECT_FALSE(list_->SetItemIndex(Row(0), 6));
  list_->RemoveAll();
  EXPECT_EQ(list_->GetCurSel(), -1);
}

TEST_F(ListBoxTest, ARowThatFadesOutWhileSelectedDropsTheSelection) {
  MakeList(3);
  list_->SelectItem(1, false, false);
  Row(1)->SetFadeVisible(false);
  // Fading a selected row out drops the selection.
  EXPECT_EQ(list_->GetCurSel(), -1);
  EXPECT_FALSE(Row(1)->IsSelected());
}

TEST_F(ListBoxTest, ScrollItemToTopAndTopItem) {
  MakeList(50);
  EXPECT_TRUE(list_->ScrollItemToTopByName(u"row10"));
  // Row 10 starts at 10 * 20 = 200.
  EXPECT_EQ(list_->GetScrollPos().cy, 10 * kRowHeight);
  list_->SetScrollPos(UiSize{0, 10 * kRowHeight + 10});
  // At 210, row 10 is half in view and still counts as the top item.
  EXPECT_EQ(list_->GetTopItem(), Row(10)) << "the first row still partly in view";
  list_->SetScrollPos(UiSize{0, 0});
  EXPECT_EQ(list_->GetTopItem(), Row(0));
  list_->SetScrollPos(UiSize{0, 11 * kRowHeight});
  EXPECT_TRUE(list_->ScrollItemToTop(Row(12)));
  // From 220, row 12 is scrolled to its top at 240.
  EXPECT_EQ(list_->GetScrollPos().cy, 12 * kRowHeight);
  ListContainerElement stranger;
  EXPECT_FALSE(list_->ScrollItemToTop(&stranger)) << "not a child";
  EXPECT_FALSE(list_->ScrollItemToTopByName(u"nothing"));
}

TEST_F(ListBoxTest, TheListTagsMakeListsWithTheirLayouts) {
  RegisterControlWidgets();
  auto make = [](const char16_t* tag) {
    // The unique_ptr frees each made control at the end of the statement that uses it.
    return std::unique_ptr<Control>(WidgetFactory::GetInstance().Create(tag));
  };
  auto layout_of = [](const std::unique_ptr<Control>& control) {
    auto* list = dynamic_cast<ListBox*>(control.get());
    return list != nullptr ? list->GetLayout() : nullptr;
  };
  const auto plain = make(u"ListBox");
  // A plain ListBox has a layout, but none of the vertical, horizontal or tile ones.
  ASSERT_NE(layout_of(plain), nullptr);
  EXPECT_EQ(dynamic_cast<VLayout*>(layout_of(plain)), nullptr);
  EXPECT_EQ(dynamic_cast<HLayout*>(layout_of(plain)), nullptr);
  EXPECT_EQ(dynamic_cast<TileLayout*>(layout_of(plain)), nullptr);
  EXPECT_NE(dynamic_cast<VLayout*>(layout_of(make(u"VListBox"))), nullptr);
  EXPECT_NE(dynamic_cast<HLayout*>(layout_of(make(u"HListBox"))), nullptr);
  EXPECT_NE(dynamic_cast<TileLayout*>(layout_of(make(u"TileListBox"))), nullptr);
  EXPECT_NE(dynamic_cast<VirtualLayout*>(layout_of(make(u"VirtualListBox"))), nullptr);
  EXPECT_NE(dynamic_cast<ListContainerElement*>(make(u"ListContainerElement").get()), nullptr);
}

// Any box (not only a list) finds its visible, enabled list rows; other
// controls, hidden rows and disabled rows are passed over.
TEST_F(ListBoxTest, AnyBoxFindsItsSelectableRows) {
  Box box;
  auto add_row = [&box](bool visible, bool enabled) {
    auto* row = new ListContainerElement();
    row->SetVisible(visible);
    row->SetEnabled(enabled);
    box.Add(row);
  };
  // These are mixed children: plain controls, a disabled row and a hidden row sit among the
  // selectable rows 2 and 5.
  box.Add(new Control);         // 0
  add_row(true, false);         // 1 disabled
  add_row(true, true);          // 2
  box.Add(new Control);         // 3
  add_row(false, true);         // 4 hidden
  add_row(true, true);          // 5
  const struct {
    int index;
    bool forward;
    int expected;
  } cases[] = {
      {0, true, 2},  {3, true, 5},  {5, true, 5},  {9, true, 5},   {-3, true, 2},
      {4, false, 2}, {5, false, 5}, {2, false, 2}, {1, false, 2},  {0, false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(box.FindSelectable(c.index, c.forward), c.expected)
        << "from " << c.index << (c.forward ? " forward" : " backward");
  }

  Box plain;
  // A box with no children, or with only plain controls, gives -1.
  EXPECT_EQ(plain.FindSelectable(0, true), -1) << "no children";
  plain.Add(new Control);
  plain.Add(new Control);
  EXPECT_EQ(plain.FindSelectable(0, true), -1);
  EXPECT_EQ(plain.FindSelectable(1, false), -1);
}

}  // namespace
}  // namespace ui::testing
