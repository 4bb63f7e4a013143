#include "platform/xmldom/dom_store.h"

namespace kor::xmldom {

namespace {

// True when pred holds for a node of the subtree or one of its attributes.
template <class Pred>
bool AnyInSubtree(pugi::xml_node top, Pred&& pred) {
  pugi::xml_node cur = top;
  while (cur) {
    if (pred(cur)) return true;
    if (pugi::xml_node child = cur.first_child()) {
      cur = child;
      continue;
    }
    while (cur != top && !cur.next_sibling()) cur = cur.parent();
    if (cur == top) break;
    cur = cur.next_sibling();
  }
  return false;
}

}  // namespace

DomStore::DomStore()
    : tree_(std::make_unique<pugi::xml_document>()), limbo_(std::make_unique<pugi::xml_document>()) {}

void DomStore::ReplaceTree(std::unique_ptr<pugi::xml_document> fresh) {
  if (!handles_.empty()) {
    pugi::xml_node child = tree_->first_child();
    while (child) {
      pugi::xml_node next = child.next_sibling();
      if (Reached(child)) Move(child, limbo_->root(), pugi::xml_node());
      child = next;
    }
  }
  tree_ = std::move(fresh);
  Touch();
}

void DomStore::Register(NodeHandle* h) {
  const void* key = h->attr ? static_cast<const void*>(h->attr.internal_object())
                            : static_cast<const void*>(h->node.internal_object());
  handles_[key] = h;
}

void DomStore::Unregister(NodeHandle* h) {
  const void* key = h->attr ? static_cast<const void*>(h->attr.internal_object())
                            : static_cast<const void*>(h->node.internal_object());
  auto it = handles_.find(key);
  if (it != handles_.end() && it->second == h) handles_.erase(it);
}

NodeHandle* DomStore::Find(pugi::xml_node n) const {
  auto it = handles_.find(n.internal_object());
  return it == handles_.end() ? nullptr : it->second;
}

NodeHandle* DomStore::Find(pugi::xml_attribute a) const {
  auto it = handles_.find(a.internal_object());
  return it == handles_.end() ? nullptr : it->second;
}

pugi::xml_node DomStore::NewNode(pugi::xml_node_type type) {
  Touch();
  return limbo_->append_child(type);
}

pugi::xml_node DomStore::NewFragment() {
  pugi::xml_node n = NewNode(pugi::node_element);
  n.set_name("#document-fragment");
  fragments_.insert(n.internal_object());
  return n;
}

NodeHandle DomStore::NewAttribute(const char* name) {
  pugi::xml_node holder = NewNode(pugi::node_element);
  holder.set_name("#attribute");
  holders_.insert(holder.internal_object());
  NodeHandle h;
  h.node = holder;
  h.attr = holder.append_attribute(name);
  return h;
}

NodeHandle DomStore::Clone(pugi::xml_node n, pugi::xml_attribute a, bool deep) {
  NodeHandle h;
  if (a) {
    h = NewAttribute(a.name());
    h.attr.set_value(a.value());
    return h;
  }
  if (IsFragment(n)) {
    h.node = NewFragment();
    if (deep)
      for (pugi::xml_node child : n.children()) h.node.append_copy(child);
    return h;
  }
  Touch();
  if (deep || n.type() != pugi::node_element) {
    h.node = limbo_->append_copy(n);
  } else {
    h.node = limbo_->append_child(pugi::node_element);
    h.node.set_name(n.name());
    for (pugi::xml_attribute attr : n.attributes()) h.node.append_copy(attr);
  }
  return h;
}

pugi::xml_node DomStore::ParentOf(pugi::xml_node n) const {
  pugi::xml_node p = n.parent();
  if (!p || p == limbo_->root() || IsHolder(p)) return pugi::xml_node();
  return p;
}

void DomStore::Move(pugi::xml_node n, pugi::xml_node parent, pugi::xml_node before) {
  if (n.root() == parent.root()) {
    if (before)
      parent.insert_move_before(n, before);
    else
      parent.append_move(n);
  } else {
    pugi::xml_node copy = before ? parent.insert_copy_before(n, before) : parent.append_copy(n);
    Remap(n, copy);
    n.parent().remove_child(n);
  }
  Touch();
}

void DomStore::Detach(pugi::xml_node n) {
  if (IsDetachedTop(n)) return;
  if (Reached(n)) {
    Move(n, limbo_->root(), pugi::xml_node());
  } else {
    n.parent().remove_child(n);
    Touch();
  }
}

pugi::xml_attribute DomStore::MoveAttribute(pugi::xml_node from, pugi::xml_attribute a, pugi::xml_node to) {
  pugi::xml_attribute copy = to.append_copy(a);
  if (NodeHandle* h = Find(a)) Rebind(h, to, copy);
  from.remove_attribute(a);
  if (IsHolder(from) && !from.first_attribute()) DropTop(from);
  Touch();
  return copy;
}

void DomStore::DetachAttribute(pugi::xml_node element, pugi::xml_attribute a) {
  if (Find(a)) {
    pugi::xml_node holder = limbo_->append_child(pugi::node_element);
    holder.set_name("#attribute");
    holders_.insert(holder.internal_object());
    MoveAttribute(element, a, holder);
  } else {
    element.remove_attribute(a);
    Touch();
  }
}

void DomStore::CollectUnreached(pugi::xml_node n) {
  if (!n || n.root() != limbo_->root()) return;  // in the tree (root() is a constant-time lookup)
  pugi::xml_node top = n;
  while (top.parent() != limbo_->root()) top = top.parent();
  if (!Reached(top)) DropTop(top);
}

bool DomStore::Reached(pugi::xml_node top) const {
  if (handles_.empty()) return false;
  return AnyInSubtree(top, [this](pugi::xml_node n) {
    if (Find(n)) return true;
    for (pugi::xml_attribute a : n.attributes())
      if (Find(a)) return true;
    return false;
  });
}

void DomStore::Remap(pugi::xml_node from, pugi::xml_node to) {
  if (handles_.empty()) return;
  pugi::xml_node a = from;
  pugi::xml_node b = to;
  while (a) {
    if (NodeHandle* h = Find(a)) Rebind(h, b, pugi::xml_attribute());
    pugi::xml_attribute aa = a.first_attribute();
    pugi::xml_attribute ba = b.first_attribute();
    for (; aa && ba; aa = aa.next_attribute(), ba = ba.next_attribute())
      if (NodeHandle* h = Find(aa)) Rebind(h, b, ba);
    if (a.first_child()) {
      a = a.first_child();
      b = b.first_child();
      continue;
    }
    while (a != from && !a.next_sibling()) {
      a = a.parent();
      b = b.parent();
    }
    if (a == from) break;
    a = a.next_sibling();
    b = b.next_sibling();
  }
}

void DomStore::Rebind(NodeHandle* h, pugi::xml_node node, pugi::xml_attribute attr) {
  Unregister(h);
  h->node = node;
  h->attr = attr;
  Register(h);
}

void DomStore::DropTop(pugi::xml_node top) {
  fragments_.erase(top.internal_object());
  holders_.erase(top.internal_object());
  limbo_->remove_child(top);
  Touch();
}

}  // namespace kor::xmldom
