#pragma once
// The nodes of one DOM document, kept in two pugixml trees: the document's own tree, and a
// holding tree for nodes that are in no tree (made by create*, removed, cloned). A node object
// points at its node through a NodeHandle that the store keeps up to date when a node moves
// between the two trees (pugixml moves within one tree only, so such a move copies and
// re-points the handles of the copied nodes).
//
// Detached nodes that no node object reaches any more are freed; a node object keeps its whole
// detached subtree alive, as DOM parent links stay visible.

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace kor::xmldom {

class CXmlNode;

// A node of either tree, or (attr set) an attribute of the element `node`.
struct NodeHandle {
  pugi::xml_node node;
  pugi::xml_attribute attr;
  CXmlNode* owner = nullptr;
};

class DomStore {
 public:
  DomStore();
  DomStore(const DomStore&) = delete;
  DomStore& operator=(const DomStore&) = delete;

  pugi::xml_node Root() const { return tree_->root(); }
  // Replaces the tree; nodes of the old one that objects still point at become detached.
  void ReplaceTree(std::unique_ptr<pugi::xml_document> fresh);

  // Bumped by every change of structure; cached positions into child lists check it.
  uint64_t Version() const { return version_; }
  void Touch() { ++version_; }

  void Register(NodeHandle* h);
  void Unregister(NodeHandle* h);
  NodeHandle* Find(pugi::xml_node n) const;
  NodeHandle* Find(pugi::xml_attribute a) const;

  // New detached nodes.
  pugi::xml_node NewNode(pugi::xml_node_type type);
  pugi::xml_node NewFragment();
  // The attribute, on a holder element of its own.
  NodeHandle NewAttribute(const char* name);
  // A detached copy of n (an attribute when a is set), with or without its subtree.
  NodeHandle Clone(pugi::xml_node n, pugi::xml_attribute a, bool deep);

  bool IsFragment(pugi::xml_node n) const { return fragments_.count(n.internal_object()) != 0; }
  // True for the top node of a detached subtree.
  bool IsDetachedTop(pugi::xml_node n) const { return n.parent() == limbo_->root(); }
  // The DOM parent: null for the document, detached tops and attributes.
  pugi::xml_node ParentOf(pugi::xml_node n) const;
  bool IsHolder(pugi::xml_node n) const { return holders_.count(n.internal_object()) != 0; }

  // Moves n (with its subtree) under parent, before `before` (or last when it is null).
  void Move(pugi::xml_node n, pugi::xml_node parent, pugi::xml_node before);
  // Takes n out of its parent: freed when no object reaches into it, else kept detached.
  void Detach(pugi::xml_node n);
  // Moves attribute a of element `from` onto element `to` (last); returns it there.
  pugi::xml_attribute MoveAttribute(pugi::xml_node from, pugi::xml_attribute a, pugi::xml_node to);
  void DetachAttribute(pugi::xml_node element, pugi::xml_attribute a);
  // Frees the detached subtree holding n when no object reaches into it.
  void CollectUnreached(pugi::xml_node n);

 private:
  bool Reached(pugi::xml_node top) const;
  void Remap(pugi::xml_node from, pugi::xml_node to);
  void Rebind(NodeHandle* h, pugi::xml_node node, pugi::xml_attribute attr);
  void DropTop(pugi::xml_node top);

  std::unique_ptr<pugi::xml_document> tree_;
  std::unique_ptr<pugi::xml_document> limbo_;
  std::unordered_map<const void*, NodeHandle*> handles_;
  std::unordered_set<const void*> fragments_;
  std::unordered_set<const void*> holders_;
  uint64_t version_ = 0;
};

// The first element child of a document node.
inline pugi::xml_node DocumentElement(pugi::xml_node document) {
  for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return pugi::xml_node();
}

// Calls f on n and every node below it, in document order, without recursion.
template <class F>
void ForEachInSubtree(pugi::xml_node top, F&& f) {
  pugi::xml_node cur = top;
  while (cur) {
    f(cur);
    if (pugi::xml_node child = cur.first_child()) {
      cur = child;
      continue;
    }
    while (cur != top && !cur.next_sibling()) cur = cur.parent();
    if (cur == top) break;
    cur = cur.next_sibling();
  }
}

}  // namespace kor::xmldom
