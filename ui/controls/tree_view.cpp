/*
 * Gives the tree view its list-box shell while keeping box children out of it. The constructor
 * makes a hidden root node tied to this tree, and SetWindow passes the window on to the scroll
 * bars, the box and the root node. Every item call reports success without showing anything;
 * controls handed to Add or AddAt are adopted into a holding list instead.
 */
#include "ui/controls/tree_view.h"

#include "ui/attribute_value.h"
#include "ui/scroll_bar.h"
#include "ui/vlayout.h"

namespace ui {

// The root node's tree is set here, so nodes linked under it take this tree.
TreeView::TreeView() : ListBox(new VLayout()), root_node_(std::make_unique<TreeNode>()) {
  root_node_->SetTreeView(this);
}

void TreeView::SetWindow(Window* window, Box* parent, bool init) {
  if (ScrollBar* bar = GetVScrollBar()) bar->SetWindow(window, this, init);
  if (ScrollBar* bar = GetHScrollBar()) bar->SetWindow(window, this, init);
  // Box::SetWindow is called directly, passing over the list box's version.
  Box::SetWindow(window, parent, init);
  // The root node is given the tree's parent box, not the tree; with no parent it keeps the window
  // it had.
  if (parent != nullptr) root_node_->SetWindow(window, parent, init);
}

void TreeView::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // Past the list box: its rows are the tree's own.
  if (!Attributes().Apply(*this, name, value)) ScrollableBox::SetAttribute(name, value);
}

const AttributeTable<TreeView>& TreeView::Attributes() {
  using S = const std::u16string&;
  // "scrollselect" is on only for the exact text "true"; any other value turns it off.
  static const AttributeTable<TreeView> kTable{
      {u"indent", [](TreeView& c, S, S v) { c.indent_ = ParseIntValue(v); }},
      {u"scrollselect", [](TreeView& c, S, S v) { c.SetScrollSelect(v == u"true"); }},
  };
  return kTable;
}

void TreeView::KeepRefused(Control* control) {
  // Null and the root node are never adopted, and a control already held is not added again, so
  // refused_ never holds one control twice.
  if (control == nullptr || control == root_node_.get()) return;
  for (const auto& kept : refused_) {
    if (kept.get() == control) return;
  }
  refused_.emplace_back(control);
}

bool TreeView::Add(Control* control) {
  KeepRefused(control);
  return true;
}

bool TreeView::AddAt(Control* control, size_t /*index*/) {
  KeepRefused(control);
  return true;
}
bool TreeView::Remove(Control* /*control*/) { return true; }
bool TreeView::RemoveAt(size_t /*index*/) { return true; }
void TreeView::RemoveAll() {}

}  // namespace ui
